// The environment on Windows: the process's UTF-16 block, given as UTF-8.
#include <windows.h>

#include "platform/environment.h"
#include "platform/win32/support.h"

namespace lumoset::platform {

std::optional<std::string> environmentVariable(const std::string& name) {
  const std::wstring wide = win32::widen(name);
  const DWORD size = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (got == 0 || got >= size) return std::nullopt;
  value.resize(got);
  return win32::narrow(value);
}

std::vector<std::string> environmentWithout(const std::vector<std::string_view>& prefixes) {
  std::vector<std::string> entries;
  wchar_t* block = ::GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    std::string text = win32::narrow(entry);
    if (!entryNamed(text, prefixes)) entries.push_back(std::move(text));
  }
  ::FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace lumoset::platform
