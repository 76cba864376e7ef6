#pragma once
// Where a link opens when neither --instance nor a rule says: the user chooses in the picker.
#include <string>

namespace lumoset::shell {

// Hands the link to the program's window open in `directory` (the working directory), which
// shows the picker at once; where none is open, shows the picker in a window of this process.
// Waits until the user has chosen. Answers the exit status: 0 when the link was opened, 1 when
// the picker was closed without a choice (nothing opened) or could not be shown (the reason
// on standard error).
int chooseWhereLinkOpens(const std::string& directory, const std::string& url);

}  // namespace lumoset::shell
