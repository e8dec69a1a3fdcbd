#include "app/cli_output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/process.h"

namespace vornak {
namespace {

constexpr int kIn = 0, kOut = 1, kErr = 2;

}  // namespace

StandardOutput::StandardOutput() {
  std::cout.flush();
  (void)ReserveStandardStreamIfClosed(kIn);
  m_closed = ReserveStandardStreamIfClosed(kOut);
  (void)ReserveStandardStreamIfClosed(kErr);
  m_by_line = DescriptorIsTerminal(kOut);
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  m_previous = std::cout.rdbuf(this);
}

StandardOutput::~StandardOutput() {
  if (!m_finished) Drain();
  std::cout.rdbuf(m_previous);
}

bool StandardOutput::Drain() {
  const char* next = pbase();
  const char* const end = pptr();
  if (next < end && m_closed && !m_failed) {
    m_failed = true;
    m_error = EBADF;
  }
  while (next < end && !m_failed) {
    const long written = WriteDescriptor(kOut, next, static_cast<size_t>(end - next));
    if (written <= 0) {
      m_failed = true;
      m_error = written < 0 ? errno : 0;
      break;
    }
    next += written;
  }
  setp(m_buffer.data(), m_buffer.data() + m_buffer.size());
  return !m_failed;
}

StandardOutput::int_type StandardOutput::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  if (m_by_line && traits_type::to_char_type(c) == '\n' && !Drain()) return traits_type::eof();
  return c;
}

int StandardOutput::sync() { return Drain() ? 0 : -1; }

std::streamsize StandardOutput::xsputn(const char* data, std::streamsize size) {
  std::streamsize done = 0;
  while (done < size) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), size - done);
    std::memcpy(pptr(), data + done, static_cast<size_t>(room));
    pbump(static_cast<int>(room));
    done += room;
  }
  if (m_by_line && std::memchr(data, '\n', static_cast<size_t>(size)) && !Drain()) return 0;
  return done;
}

int StandardOutput::Finish(int status, int failed_status, const std::string& voice) {
  m_finished = true;
  Drain();
  bool lost = m_failed;
  int reason = m_error;
  // Whatever went to stdio's stdout instead, and the close, which on some file systems is
  // where a write fails. With nothing left to write, EBADF means the output was closed
  // before the run and nothing was lost.
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    lost = true;
    if (reason == 0) reason = errno;
  }
  errno = 0;
  if (std::fclose(stdout) != 0 && errno != EBADF) {
    lost = true;
    if (reason == 0) reason = errno;
  }
  if (!lost) return status;
  std::cerr << voice << ": write error";
  if (reason != 0) std::cerr << ": " << std::strerror(reason);
  std::cerr << "\n";
  return std::max(status, failed_status);
}

}  // namespace vornak
