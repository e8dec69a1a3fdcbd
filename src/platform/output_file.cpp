#include "platform/output_file.h"

namespace vornak {

void WriteOutputFile(const std::string& path, std::string_view bytes) {
  OutputFile out(path);
  out.Write(bytes);
  out.Commit();
}

}  // namespace vornak
