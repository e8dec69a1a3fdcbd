#pragma once
// Text from outside (a profile, a command line, a folder's names) as a terminal, a message
// box or a tab-separated file can carry it.
#include <string>
#include <string_view>

namespace vornak {

// `text` safe for a terminal: a byte that does not print (a control byte such as ESC,
// BEL or NUL, DEL, a C1 control, a byte that is not part of valid UTF-8) becomes \xNN.
// Names and paths come from a profile or a command line and may hold anything; the
// terminal would otherwise act on them. `keep_line_breaks`: LF stays, for messages.
std::string Printable(std::string_view text, bool keep_line_breaks = false);

// A field of tab-separated output: Printable's form with a backslash written \\, so that
// a field holds no tab or line break and reads back to its bytes exactly (\\ is a
// backslash, \xNN the byte NN, every other character itself).
std::string TsvField(std::string_view text);

}  // namespace vornak
