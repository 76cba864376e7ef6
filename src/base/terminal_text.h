#pragma once
// Text of others on a terminal. Names from disk, a server's holder and error texts, archive
// entries' names can hold characters that a terminal acts on instead of showing: an escape
// sequence recolours, moves the cursor, rewrites the window's title or answers back; a carriage
// return writes over the line; a bidirectional override shows the text in another order than
// it has. Every line the command line prints for people goes through terminalText, so that no
// message shows such a character raw.
#include <string>
#include <string_view>

namespace lumoset {

enum class LineEnds {
  Escaped,  // a cell of a table, a name: one line whatever it holds
  Kept,     // a whole message: its line ends ('\n', or "\r\n") are the program's own
};

// The text with every C0 control character (but the line ends, when kept), DEL and every byte
// that is not part of valid UTF-8 shown as \xNN, and the C1 controls (U+0080 to U+009F) and the
// bidirectional overrides and isolates (U+202A to U+202E, U+2066 to U+2069) as \uNNNN;
// everything else as it is, the backslash too.
std::string terminalText(std::string_view text, LineEnds lineEnds);

}  // namespace lumoset
