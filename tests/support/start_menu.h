#pragma once
// Windows: the Start menu's Programs folder pointed into a test's sandbox for the life of the
// object, and put back as it was. The known folder is read from the user's shell folders in
// the registry ("User Shell Folders", value "Programs"), so every process of the prefix (or
// the session) sees the change while it lasts: the test programs that read that folder hold
// the CTest resource lock "start-menu".
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/sandbox.h"

namespace lumoset::testsupport {

class StartMenuPrograms {
 public:
  static constexpr const wchar_t* kShellFolders =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

  explicit StartMenuPrograms(const fs::path& folder) {
    if (::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                          &key_, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot open the user's shell folders");
    }
    std::wstring value(32768, L'\0');
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    DWORD type = 0;
    if (::RegQueryValueExW(key_, L"Programs", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) ==
        ERROR_SUCCESS) {
      value.resize(size / sizeof(wchar_t));
      saved_ = Saved{type, value};
    }
    set(REG_SZ, folder.wstring() + L'\0');
  }
  ~StartMenuPrograms() {
    if (saved_) {
      set(saved_->type, saved_->value);
    } else {
      ::RegDeleteValueW(key_, L"Programs");
    }
    ::RegCloseKey(key_);
  }
  StartMenuPrograms(const StartMenuPrograms&) = delete;
  StartMenuPrograms& operator=(const StartMenuPrograms&) = delete;

 private:
  struct Saved {
    DWORD type;
    std::wstring value;  // with its terminating NUL, as the registry held it
  };

  void set(DWORD type, const std::wstring& value) {
    ::RegSetValueExW(key_, L"Programs", 0, type, reinterpret_cast<const BYTE*>(value.data()),
                     static_cast<DWORD>(value.size() * sizeof(wchar_t)));
  }

  HKEY key_ = nullptr;
  std::optional<Saved> saved_;
};

}  // namespace lumoset::testsupport
