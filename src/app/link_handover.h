#pragma once
// A link for the user to place, handed to the program's window open in the working directory,
// which shows the picker (platform/single_instance.h).
#include <optional>
#include <string>

namespace lumoset::shell {

// Hands the link to the window open in `directory` and waits for the user's choice: the exit
// status then (0 opened; 1 when the picker was closed without a choice, or the hand-over failed,
// the reason on standard error). Nothing when no window is open there: the picker is to be
// shown by this command.
std::optional<int> handLinkToWindow(const std::string& directory, const std::string& url);

// The working directory as the directory claim names it (its real path); empty when it cannot
// be told.
std::string workingDirectory();

}  // namespace lumoset::shell
