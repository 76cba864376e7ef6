#pragma once
// Windows: a known folder of the user as the shell answers it, for comparing what the platform
// found with what the system says.
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/sandbox.h"

namespace lumoset::testsupport {

inline std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  EXPECT_TRUE(SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)));
  const std::string out = path != nullptr ? u8string(std::filesystem::path(path)) : std::string();
  ::CoTaskMemFree(path);
  return out;
}

}  // namespace lumoset::testsupport
