#include "platform/sha256.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <new>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

[[noreturn]] void FailDigest(const char* step) {
  char reason[256] = "unknown reason";
  if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw Failure(std::string("SHA-256 could not ") + step + ": " + reason);
}

}  // namespace

Sha256::Sha256() : m_ctx(EVP_MD_CTX_new()) {
  if (!m_ctx) throw std::bad_alloc();
  try {
    Start();
  } catch (...) {
    EVP_MD_CTX_free(m_ctx);
    throw;
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(m_ctx); }

void Sha256::Start() {
  if (EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1) FailDigest("start");
}

void Sha256::Update(std::string_view bytes) {
  if (EVP_DigestUpdate(m_ctx, bytes.data(), bytes.size()) != 1) FailDigest("take the bytes");
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(m_ctx, digest, &length) != 1) FailDigest("finish");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0f]);
  }
  Start();
  return hex;
}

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

bool IsSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace vornak
