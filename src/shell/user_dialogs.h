#pragma once
// The dialogs a command run with --ask shows the user in place of a terminal: the toolkit's
// own question and message boxes, titled "Lumoset", with no window of the program behind them.
#include "app/command_run.h"

namespace lumoset::shell {

// ask: a modal question with the buttons kAskCancel and kAskStart (on Windows the system's
// No and Yes), the cancel the default, answering true for the start; tell: a message with one
// button kAskDismiss (on Windows the system's OK).
// Each waits until the user answers. Where no dialog can be shown (no display), ask answers
// false and tell shows nothing: the texts are on standard error all the same.
UserDialogs userDialogs();

}  // namespace lumoset::shell
