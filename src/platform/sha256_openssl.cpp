/*
 * Computes SHA-256 through function pointers taken from libcrypto at run time. Making the first
 * digest loads the library; every later step fetches the same table through Library(), and a
 * failed step turns OpenSSL's queued error into a Failure. A digest object is ready for input from
 * its constructor on, and again after each FinishHex, because both end in Start.
 */
#include "platform/sha256.h"

#include <dlfcn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include <new>

#include "platform/failure.h"
#include "platform/file_system.h"

namespace vornak {
namespace {

// libcrypto is loaded when the first digest is made, not when the program starts: it is
// the largest library the command line needs, and only the backups use it.
struct Crypto {
  decltype(&EVP_MD_CTX_new) ctx_new;
  decltype(&EVP_MD_CTX_free) ctx_free;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) final;
  decltype(&ERR_get_error) get_error;
  decltype(&ERR_error_string_n) error_string;
  decltype(&ERR_clear_error) clear_error;
  std::string why_not;  // set when it could not be loaded
};

// Only the first missing name is kept in `why_not`; later ones do not overwrite it.
template <typename Function>
void Take(void* library, const char* name, Function& function, std::string& why_not) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  if (!function && why_not.empty()) why_not = std::string("it has no ") + name;
}

const Crypto& Library() {
  // Filled once, on the first call, even with several threads. A failure is returned in `why_not`
  // instead of thrown here, so it is remembered: later calls throw the same reason without trying
  // to load again.
  static const Crypto crypto = [] {
    Crypto c{};
    // The major version is that of the headers compiled against, since the pointer types above
    // come from them: major 3 asks for libcrypto.so.3.
    const std::string soname = "libcrypto.so." + std::to_string(OPENSSL_VERSION_MAJOR);
    // The handle is never closed, so the pointers stay good until the process ends.
    void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* error = ::dlerror();
      c.why_not = error ? error : soname + " was not found";
      return c;
    }
    Take(library, "EVP_MD_CTX_new", c.ctx_new, c.why_not);
    Take(library, "EVP_MD_CTX_free", c.ctx_free, c.why_not);
    Take(library, "EVP_sha256", c.sha256, c.why_not);
    Take(library, "EVP_DigestInit_ex", c.init, c.why_not);
    Take(library, "EVP_DigestUpdate", c.update, c.why_not);
    Take(library, "EVP_DigestFinal_ex", c.final, c.why_not);
    Take(library, "ERR_get_error", c.get_error, c.why_not);
    Take(library, "ERR_error_string_n", c.error_string, c.why_not);
    Take(library, "ERR_clear_error", c.clear_error, c.why_not);
    return c;
  }();
  if (!crypto.why_not.empty())
    throw Failure("SHA-256 needs OpenSSL's libcrypto, which could not be loaded: " + crypto.why_not);
  return crypto;
}

[[noreturn]] void FailDigest(const char* step) {
  const Crypto& c = Library();
  char reason[256] = "unknown reason";
  // The oldest queued error gives the reason; a code of 0 means the queue is empty and the default
  // text stays. The rest is cleared so that a later failure does not report it.
  if (const unsigned long code = c.get_error()) c.error_string(code, reason, sizeof reason);
  c.clear_error();
  throw Failure(std::string("SHA-256 could not ") + step + ": " + reason);
}

EVP_MD_CTX* Ctx(Sha256::Context* context) { return reinterpret_cast<EVP_MD_CTX*>(context); }

}  // namespace

Sha256::Sha256() : m_ctx(reinterpret_cast<Context*>(Library().ctx_new())) {
  if (!m_ctx) throw std::bad_alloc();
  try {
    Start();
  } catch (...) {
    // The destructor does not run for an object whose constructor threw, so the context is freed
    // here.
    Library().ctx_free(Ctx(m_ctx));
    throw;
  }
}

Sha256::~Sha256() { Library().ctx_free(Ctx(m_ctx)); }

void Sha256::Start() {
  const Crypto& c = Library();
  if (c.init(Ctx(m_ctx), c.sha256(), nullptr) != 1) FailDigest("start");
}

void Sha256::Update(std::string_view bytes) {
  if (Library().update(Ctx(m_ctx), bytes.data(), bytes.size()) != 1) FailDigest("take the bytes");
}

std::string Sha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (Library().final(Ctx(m_ctx), digest, &length) != 1) FailDigest("finish");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 0x0f]);
  }
  // A finished context takes no more bytes until it is initialised again. `hex` is complete by
  // now, but is lost if this throws.
  Start();
  return hex;
}

}  // namespace vornak
