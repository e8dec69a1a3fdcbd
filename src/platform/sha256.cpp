/*
 * Hashes bytes in one piece or a file chunk by chunk, both through Sha256, so equal bytes give
 * equal text however they were split.
 */
#include "platform/sha256.h"

#include "platform/file_system.h"

namespace vornak {

std::string Sha256Hex(std::string_view bytes) {
  Sha256 digest;
  digest.Update(bytes);
  return digest.FinishHex();
}

std::string Sha256FileHex(const std::string& path) {
  Sha256 digest;
  ReadFileChunks(path, [&digest](std::string_view chunk) { digest.Update(chunk); });
  return digest.FinishHex();
}

// Upper-case digits are refused, so one digest has just one accepted spelling.
bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace vornak
