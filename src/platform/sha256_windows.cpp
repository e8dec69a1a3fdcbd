/*
 * Computes SHA-256 with the system's bcrypt. One provider handle, opened on first use, serves
 * every digest object, while each object owns a hash handle of its own inside its Context. Bytes
 * go in through Update, and finishing also resets the hash, so the same object can take the next
 * input at once.
 */
#include "platform/sha256.h"

#include <new>
#include <string>

#include "platform/failure.h"
#include "platform/windows_text.h"

#include <bcrypt.h>

// Windows' own SHA-256 (Cryptography API: Next Generation); no library to ship.
namespace vornak {

struct Sha256::Context {
  BCRYPT_HASH_HANDLE hash = nullptr;
};

namespace {

// An NTSTATUS is negative for warnings and errors; zero and positive values are success.
bool Ok(NTSTATUS status) { return status >= 0; }

BCRYPT_ALG_HANDLE Algorithm() {
  // Opened once and kept for the life of the process. A null result is kept too, so after a failed
  // opening each call throws without trying again.
  static const BCRYPT_ALG_HANDLE algorithm = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    // Reusable: one hash object made from it finishes and starts over.
    if (!Ok(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_HASH_REUSABLE_FLAG)))
      handle = nullptr;
    return handle;
  }();
  if (!algorithm) throw Failure("SHA-256 could not start: Windows' bcrypt has no SHA-256 provider");
  return algorithm;
}

[[noreturn]] void FailDigest(const char* step, NTSTATUS status) {
  throw Failure(std::string("SHA-256 could not ") + step + ": status " + std::to_string(static_cast<long>(status)));
}

}  // namespace

Sha256::Sha256() : m_ctx(new Context) {
  const NTSTATUS status =
      BCryptCreateHash(Algorithm(), &m_ctx->hash, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG);
  if (!Ok(status)) {
    delete m_ctx;
    FailDigest("start", status);
  }
}

Sha256::~Sha256() {
  BCryptDestroyHash(m_ctx->hash);
  delete m_ctx;
}

// Nothing to do: the reusable flag makes BCryptFinishHash leave the hash empty and ready.
void Sha256::Start() {}

void Sha256::Update(std::string_view bytes) {
  while (!bytes.empty()) {
    // The length parameter is a 32-bit ULONG, so larger input goes in pieces: 2.5 GiB takes calls
    // of 1, 1 and 0.5 GiB. Empty input makes no call.
    const ULONG chunk = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    const NTSTATUS status =
        BCryptHashData(m_ctx->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())), chunk, 0);
    if (!Ok(status)) FailDigest("take the bytes", status);
    bytes.remove_prefix(chunk);
  }
}

std::string Sha256::FinishHex() {
  // BCryptFinishHash wants the buffer to be exactly the hash's length, 32 bytes for SHA-256, which
  // gives the 64 digits reserved below.
  unsigned char digest[32];
  const NTSTATUS status = BCryptFinishHash(m_ctx->hash, digest, sizeof digest, 0);
  if (!Ok(status)) FailDigest("finish", status);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (const unsigned char byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace vornak
