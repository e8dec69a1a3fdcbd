#pragma once
// The end of a subcommand's output: a report that did not reach its file or pipe is a
// failure, so that `vornak list > cars.tsv` on a full disk does not end in success.
#include <array>
#include <string>
#include <streambuf>

namespace vornak {

// While it lives, std::cout writes to file descriptor 1 through it, which keeps the
// reason of the first write that failed (stdio's buffer forgets it once the buffer is
// dropped). Output after a failed write is discarded; to a terminal it is written line by
// line, and std::cerr, tied to std::cout, flushes it first, so the two keep their order.
// A write to a pipe whose reader has gone still ends the process on SIGPIPE, without a
// word.
//
// Made first thing in the run: a standard descriptor (0, 1, 2) that was closed when the
// program started is opened on /dev/null, so that no file the run opens takes its number
// and receives what was meant for the terminal; output to a closed standard output still
// counts as lost.
class StandardOutput : public std::streambuf {
 public:
  StandardOutput();
  ~StandardOutput() override;  // flushes what is left and gives std::cout its own buffer back
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;

  // Flushes and closes standard output. When something written to it was lost (a full
  // disk, a closed output, an I/O error on close) it says "<voice>: write error: <reason>"
  // on stderr and returns `failed_status` or `status`, whichever is higher; otherwise
  // `status`. A closed output that nothing was written to is no failure.
  int Finish(int status, int failed_status, const std::string& voice = "vornak");

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;

 private:
  bool Drain();

  std::array<char, 1 << 16> m_buffer{};
  std::streambuf* m_previous = nullptr;
  int m_error = 0;  // errno of the first write that failed; 0 while none has
  bool m_failed = false;
  bool m_closed = false;  // descriptor 1 was closed at the start
  bool m_by_line = false;
  bool m_finished = false;
};

}  // namespace vornak
