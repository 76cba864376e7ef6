#pragma once
// This program's command line on Windows, taken as the system keeps it (UTF-16) and handed on
// as UTF-8 in the form a start of the command line reads (argc, argv), for lumoset.exe and
// lumoset-cli.exe alike.
#include <string>
#include <vector>

namespace lumoset::shell {

struct ProgramArguments {
  std::vector<std::string> args;  // the program's name first, as the system split the line
  std::vector<char*> argv;        // the texts of args, then a null pointer

  ProgramArguments() = default;
  // argv points into args: a move keeps the strings where they are, a copy would not.
  ProgramArguments(ProgramArguments&&) = default;
  ProgramArguments& operator=(ProgramArguments&&) = default;
  ProgramArguments(const ProgramArguments&) = delete;
  ProgramArguments& operator=(const ProgramArguments&) = delete;

  int argc() const { return static_cast<int>(args.size()); }
};

// The arguments of this process (none where the system cannot split its command line).
ProgramArguments programArguments();

}  // namespace lumoset::shell
