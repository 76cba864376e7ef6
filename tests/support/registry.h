#pragma once
// Windows: the registry places the default browser's look-up reads, written by a test and put
// back as they were when the object goes. The user's choice lives in HKEY_CURRENT_USER; the
// command is registered under a Progid of the test's own, in the current user's classes when
// HKEY_CLASSES_ROOT shows those (Windows), else in HKEY_CLASSES_ROOT itself (Wine's own
// prefix). Under Wine all of it stays inside the prefix of the run.
#include <windows.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "support/sandbox.h"

namespace lumoset::testsupport {

class RegistryDefaultBrowser {
 public:
  static constexpr const wchar_t* kUserChoice =
      L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.html\\UserChoice";

  RegistryDefaultBrowser() {
    static int made = 0;
    progId_ = "LumosetTest." + std::to_string(::GetCurrentProcessId()) + "." + std::to_string(++made);
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kUserChoice, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      hadUserChoice_ = true;
      wchar_t value[512];
      DWORD size = sizeof value - sizeof(wchar_t);
      DWORD type = 0;
      if (::RegQueryValueExW(key, L"Progid", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
          type == REG_SZ) {
        value[size / sizeof(wchar_t)] = L'\0';
        savedProgid_ = std::wstring(value);
      }
      ::RegCloseKey(key);
    }
    // Every test starts with no default browser chosen.
    removeUserChoice();
  }
  ~RegistryDefaultBrowser() {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + wide(progId_)).c_str());
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, wide(progId_).c_str());
    removeUserChoice();
    if (hadUserChoice_) {
      HKEY key = create(HKEY_CURRENT_USER, kUserChoice);
      if (savedProgid_) setText(key, L"Progid", *savedProgid_);
      ::RegCloseKey(key);
    }
  }
  RegistryDefaultBrowser(const RegistryDefaultBrowser&) = delete;
  RegistryDefaultBrowser& operator=(const RegistryDefaultBrowser&) = delete;

  const std::string& progId() const { return progId_; }

  // The user's choice names progid (the test's own by default).
  void choose(const std::string& progid) {
    HKEY key = create(HKEY_CURRENT_USER, kUserChoice);
    setText(key, L"Progid", wide(progid));
    ::RegCloseKey(key);
  }
  void choose() { choose(progId_); }
  // The user's choice key without a Progid, or with one that is no text.
  void chooseWithoutProgid() {
    removeUserChoice();
    ::RegCloseKey(create(HKEY_CURRENT_USER, kUserChoice));
  }
  void chooseANumber() {
    HKEY key = create(HKEY_CURRENT_USER, kUserChoice);
    const DWORD number = 7;
    ::RegSetValueExW(key, L"Progid", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    ::RegCloseKey(key);
  }
  void removeUserChoice() { ::RegDeleteTreeW(HKEY_CURRENT_USER, kUserChoice); }

  // The test's Progid with this command (UTF-8) as its shell\open\command, of the given type.
  void registerCommand(const std::string& command, DWORD type = REG_SZ) {
    HKEY key = create(classesRoot(), classesPrefix() + wide(progId_) + L"\\shell\\open\\command");
    const std::wstring text = wide(command);
    ::RegSetValueExW(key, nullptr, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
  }
  // The command key with no default value.
  void registerCommandKeyOnly() {
    ::RegCloseKey(create(classesRoot(), classesPrefix() + wide(progId_) + L"\\shell\\open\\command"));
  }
  void registerNumber() {
    HKEY key = create(classesRoot(), classesPrefix() + wide(progId_) + L"\\shell\\open\\command");
    const DWORD number = 7;
    ::RegSetValueExW(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    ::RegCloseKey(key);
  }

 private:
  static std::wstring wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
  }

  static HKEY create(HKEY root, const std::wstring& path) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot create a registry key");
    }
    return key;
  }
  static void setText(HKEY key, const wchar_t* name, const std::wstring& text) {
    ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  // Whether the current user's classes show through HKEY_CLASSES_ROOT, tried once with a key
  // of the test's own.
  static bool userClassesShow() {
    static const bool show = [] {
      const std::wstring probe = L"LumosetProbe." + std::to_wstring(::GetCurrentProcessId());
      HKEY key = nullptr;
      if (::RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + probe).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
      }
      ::RegCloseKey(key);
      const bool seen = ::RegOpenKeyExW(HKEY_CLASSES_ROOT, probe.c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS;
      if (seen) ::RegCloseKey(key);
      ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Classes\\" + probe).c_str());
      return seen;
    }();
    return show;
  }
  static HKEY classesRoot() { return userClassesShow() ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }
  static std::wstring classesPrefix() { return userClassesShow() ? L"Software\\Classes\\" : L""; }

  std::string progId_;
  bool hadUserChoice_ = false;
  std::optional<std::wstring> savedProgid_;
};

}  // namespace lumoset::testsupport
