// The command line split as the system splits it (CommandLineToArgvW), each argument made UTF-8.
#include "app/arguments_win32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/win32/support.h"

namespace lumoset::shell {

ProgramArguments programArguments() {
  ProgramArguments arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; wide != nullptr && i < count; ++i) arguments.args.push_back(platform::win32::narrow(wide[i]));
  if (wide != nullptr) ::LocalFree(wide);
  for (std::string& arg : arguments.args) arguments.argv.push_back(arg.data());
  arguments.argv.push_back(nullptr);
  return arguments;
}

}  // namespace lumoset::shell
