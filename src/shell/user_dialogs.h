#pragma once
// The dialogs a command run with --ask shows the user in place of a terminal: the toolkit's
// own question and message boxes, titled "Lumoset", with no window of the program behind them.
#include <functional>
#include <string>

namespace lumoset::shell {

// ask: a question answered yes (true) or no, as the command line's AskUser takes it; tell: a
// message the user only reads. Either may be empty: nobody is asked, nothing is shown.
struct UserDialogs {
  std::function<bool(const std::string& question)> ask;
  std::function<void(const std::string& message)> tell;
};

// ask: a modal question with the buttons kAskCancel and kAskStart (on Windows the system's
// No and Yes), the cancel the default, answering true for the start; tell: a message with one
// button kAskDismiss (on Windows the system's OK).
// Each waits until the user answers. Where no dialog can be shown (no display), ask answers
// false and tell shows nothing: the texts are on standard error all the same.
UserDialogs userDialogs();

}  // namespace lumoset::shell
