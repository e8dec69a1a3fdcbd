#pragma once
#include <string>
#include <string_view>

namespace vornak {

// SHA-256 over OpenSSL's libcrypto (loaded with the first digest; Windows' own bcrypt on
// Windows), as 64 lower-case hexadecimal digits. Throws Failure when it cannot be loaded.
std::string Sha256Hex(std::string_view bytes);

// The same of a file's bytes, read through a small buffer. Throws Failure naming the
// file and the system's reason.
std::string Sha256FileHex(const std::string& path);

// True for 64 lower-case hexadecimal digits: what Sha256Hex gives, and all a name built
// from one may hold.
bool IsSha256Hex(std::string_view text);

// A digest fed in pieces, for bytes that arrive in parts.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(std::string_view bytes);
  // The digest of everything fed so far; the object then starts over, empty.
  std::string FinishHex();

 private:
  void Start();

 public:
  // The system library's digest state, so that this header needs none of its headers.
  struct Context;

 private:
  Context* m_ctx;
};

}  // namespace vornak
