// Windows: Lumoset registered as a web browser for the current user, and whether it is the
// default one, against registry keys of the test's own (under Wine inside the run's prefix).
// The user's http and https classes and choices, which the platform reads and may write, are
// kept aside before each test and put back after it.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/default_web_browser.h"
#include "platform/win32/support.h"

namespace lumoset::platform {
namespace {

using ::testing::ElementsAre;
using win32::narrow;
using win32::widen;

const std::wstring kClasses = LR"(Software\Classes\)";
const std::wstring kUrlChoice = LR"(Software\Microsoft\Windows\Shell\Associations\UrlAssociations\)";

// A text value of a key of the current user's; nothing where there is none.
std::optional<std::string> userText(const std::wstring& path, const wchar_t* name = L"") {
  wchar_t value[2048];
  DWORD size = sizeof value - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, &type, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return narrow(value);
}

void setUserText(const std::wstring& path, const wchar_t* name, const std::wstring& text) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(key);
}

// The keys of the current user's that a test may change: copied aside under a key of the
// test's own, and put back (or removed, where there were none) when it ends.
class KeptKeys {
 public:
  explicit KeptKeys(std::vector<std::wstring> paths)
      : paths_(std::move(paths)), aside_(L"Software\\LumosetTestAside." + std::to_wstring(::GetCurrentProcessId())) {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      HKEY key = nullptr;
      if (::RegOpenKeyExW(HKEY_CURRENT_USER, paths_[i].c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        existed_.push_back(false);
        continue;
      }
      HKEY copy = nullptr;
      ::RegCreateKeyExW(HKEY_CURRENT_USER, (aside_ + L"\\" + std::to_wstring(i)).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &copy, nullptr);
      ::RegCopyTreeW(key, nullptr, copy);
      ::RegCloseKey(copy);
      ::RegCloseKey(key);
      existed_.push_back(true);
    }
  }
  ~KeptKeys() {
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      ::RegDeleteTreeW(HKEY_CURRENT_USER, paths_[i].c_str());
      ::RegDeleteKeyW(HKEY_CURRENT_USER, paths_[i].c_str());
      if (!existed_[i]) continue;
      HKEY copy = nullptr;
      HKEY key = nullptr;
      ::RegOpenKeyExW(HKEY_CURRENT_USER, (aside_ + L"\\" + std::to_wstring(i)).c_str(), 0, KEY_READ, &copy);
      ::RegCreateKeyExW(HKEY_CURRENT_USER, paths_[i].c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
      ::RegCopyTreeW(copy, nullptr, key);
      ::RegCloseKey(key);
      ::RegCloseKey(copy);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, aside_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, aside_.c_str());
  }
  KeptKeys(const KeptKeys&) = delete;
  KeptKeys& operator=(const KeptKeys&) = delete;

 private:
  std::vector<std::wstring> paths_;
  std::wstring aside_;
  std::vector<bool> existed_;
};

class DefaultWebBrowserWin32 : public ::testing::Test {
 protected:
  // A browser name of this run's own, so that nothing of a real registration is touched.
  const std::string id = "LumosetTest" + std::to_string(::GetCurrentProcessId());
  const std::wstring wideId = widen(id);
  const std::wstring client = LR"(Software\Clients\StartMenuInternet\)" + wideId;
  // A program where the Windows rule must quote it: blanks and characters beyond ASCII.
  const std::string program = R"(C:\Program Files\Lumoset 工具\lumoset.exe)";
  KeptKeys kept{{kClasses + wideId + L"URL", client, kClasses + L"http", kClasses + L"https",
                 kUrlChoice + L"http\\UserChoice", kUrlChoice + L"https\\UserChoice",
                 LR"(Software\RegisteredApplications)"}};

  void chooseForLinks(const std::wstring& http, const std::wstring& https) {
    setUserText(kUrlChoice + L"http\\UserChoice", L"ProgId", http);
    setUserText(kUrlChoice + L"https\\UserChoice", L"ProgId", https);
  }
};

// The words a command line gives the program, as the C run time splits it.
std::vector<std::string> argumentsOf(const std::string& commandLine) {
  int count = 0;
  LPWSTR* words = ::CommandLineToArgvW(widen(commandLine).c_str(), &count);
  std::vector<std::string> out;
  for (int i = 0; words != nullptr && i < count; ++i) out.push_back(narrow(words[i]));
  ::LocalFree(words);
  return out;
}

TEST_F(DefaultWebBrowserWin32, RegistersTheProgramForTheUserWithItsCommandsQuotedByTheWindowsRule) {
  EXPECT_FALSE(findsDesktopEntry(id));
  ASSERT_TRUE(registerLinkHandler(id, {program, "--data-home"}));
  EXPECT_TRUE(findsDesktopEntry(id));

  // Links: the system puts the link where "%1" is; each word comes back whole.
  const std::wstring prog = kClasses + wideId + L"URL";
  const std::optional<std::string> open = userText(prog + LR"(\shell\open\command)");
  ASSERT_TRUE(open);
  std::string withLink = *open;
  const std::string link = "https://例子.测试/a b?q=1&r=-x";
  ASSERT_NE(withLink.find("%1"), std::string::npos);
  withLink.replace(withLink.find("%1"), 2, link);
  EXPECT_THAT(argumentsOf(withLink), ElementsAre(program, "--data-home", "open", "--", link));
  EXPECT_EQ(userText(prog), "Lumoset 链接");
  EXPECT_EQ(userText(prog + LR"(\DefaultIcon)"), "\"" + program + "\",0");

  // The browser the system offers: its own command without a link, its capabilities, and its
  // place among the registered applications.
  const std::optional<std::string> start = userText(client + LR"(\shell\open\command)");
  ASSERT_TRUE(start);
  EXPECT_THAT(argumentsOf(*start), ElementsAre(program, "--data-home"));
  const std::wstring capabilities = client + LR"(\Capabilities)";
  for (const wchar_t* scheme : {L"http", L"https"}) {
    EXPECT_EQ(userText(capabilities + LR"(\URLAssociations)", scheme), id + "URL");
  }
  for (const wchar_t* type : {L".htm", L".html"}) {
    EXPECT_EQ(userText(capabilities + LR"(\FileAssociations)", type), id + "URL");
  }
  EXPECT_EQ(userText(capabilities, L"ApplicationName"), "Lumoset");
  EXPECT_EQ(userText(LR"(Software\RegisteredApplications)", wideId.c_str()), narrow(capabilities));

  // Written again where the program is now.
  const std::string moved = R"(D:\便携\lumoset.exe)";
  ASSERT_TRUE(registerLinkHandler(id, {moved, "--data-home"}));
  EXPECT_EQ(argumentsOf(*userText(client + LR"(\shell\open\command)")),
            (std::vector<std::string>{moved, "--data-home"}));

  EXPECT_FALSE(registerLinkHandler(id, {}));
}

TEST_F(DefaultWebBrowserWin32, IsTheDefaultOnceTheUsersChoiceOrTheirClassesNameIt) {
  ASSERT_TRUE(registerLinkHandler(id, {program, "--data-home"}));
  // As the system has it: links open with another program (under Wine, the user's choice
  // names the scheme's own class, which opens winebrowser).
  ASSERT_EQ(isDefaultWebBrowser(id).value(), false);

  // The user's choice, for both schemes, whatever the case of the Progid.
  const struct {
    std::wstring http;
    std::wstring https;
    bool isDefault;
  } choices[] = {
      {wideId + L"URL", wideId + L"URL", true},
      {wideId + L"url", widen(id) + L"URL", true},
      {wideId + L"URL", L"ChromeHTML", false},
      {L"MSEdgeHTM", wideId + L"URL", false},
      {L"", L"", false},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(narrow(c.http) + " / " + narrow(c.https));
    chooseForLinks(c.http, c.https);
    const Result<bool> answer = isDefaultWebBrowser(id);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.isDefault);
  }
}

TEST_F(DefaultWebBrowserWin32, MadeTheDefaultWhereTheSystemHasNoSettingsPageForIt) {
  // Not registered: there is nothing to make the default.
  EXPECT_FALSE(makeDefaultWebBrowser(id));

  ASSERT_TRUE(registerLinkHandler(id, {program, "--data-home"}));
  ASSERT_EQ(isDefaultWebBrowser(id).value(), false);
  // Wine has no default-apps settings: the user's own http and https classes take the links.
  ASSERT_TRUE(makeDefaultWebBrowser(id));
  EXPECT_EQ(isDefaultWebBrowser(id).value(), true);
  const std::optional<std::string> ours = userText(kClasses + wideId + LR"(URL\shell\open\command)");
  for (const wchar_t* scheme : {L"http", L"https"}) {
    EXPECT_EQ(userText(kClasses + scheme + LR"(\shell\open\command)"), ours);
    EXPECT_EQ(userText(kClasses + scheme, L"URL Protocol"), "");
  }
  // A choice the user makes afterwards is the one that counts.
  chooseForLinks(L"ChromeHTML", L"ChromeHTML");
  EXPECT_EQ(isDefaultWebBrowser(id).value(), false);
}

}  // namespace
}  // namespace lumoset::platform
