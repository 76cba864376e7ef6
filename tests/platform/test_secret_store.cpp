// Passwords in the desktop's secret store, against the real store of each system: on Linux
// gnome-keyring's Secret Service on a session bus of the test's own, on Windows the user's
// Credential Manager (under Wine, the prefix's). What holds on both: a password comes back as
// it went in, a second store replaces it, removing removes it, the four fields of the key keep
// passwords apart, and a key or password the store cannot hold is refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/secret_store.h"
#include "support/secret_store_fixture.h"

namespace lumoset {
namespace {

using platform::SecretFailure;
using platform::SecretKey;
using testsupport::SecretStoreTest;
using testsupport::succeeded;

TEST_F(SecretStoreTest, StoredPasswordIsFoundAgainAndNoneBeforeIt) {
  const SecretKey key = keyOf("team", "https://dav.example/remote.php/dav/files/ann/", "ann");
  auto before = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(before));
  EXPECT_EQ(*before, std::nullopt);

  ASSERT_TRUE(succeeded(platform::storeSecret(key, "s3cret")));
  auto found = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, "s3cret");
}

TEST_F(SecretStoreTest, SecondStoreReplacesThePassword) {
  const SecretKey key = keyOf("team", "https://dav.example/", "ann");
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "first")));
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "second")));
  auto found = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, "second");
  // One removal takes it: the second store left no first item behind.
  auto removed = platform::removeSecret(key);
  ASSERT_TRUE(succeeded(removed));
  EXPECT_TRUE(*removed);
  found = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, std::nullopt);
}

TEST_F(SecretStoreTest, RemovedPasswordIsGoneAndRemovingAgainFindsNone) {
  const SecretKey key = keyOf("team", "https://dav.example/", "ann");
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "s3cret")));
  auto removed = platform::removeSecret(key);
  ASSERT_TRUE(succeeded(removed));
  EXPECT_TRUE(*removed);
  auto found = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, std::nullopt);
  removed = platform::removeSecret(key);
  ASSERT_TRUE(succeeded(removed));
  EXPECT_FALSE(*removed);
}

TEST_F(SecretStoreTest, PasswordComesBackByteForByte) {
  const SecretKey key = keyOf("共享", "https://dav.example/共享/", "用户");
  const std::vector<std::string> passwords = {
      "密码：雪の日😀",
      "quo\"te's `back` \\slash",
      "line one\nline two\r\n\ttab",
      " leading and trailing blanks ",
      std::string(500, 'x') + "end",
  };
  for (const std::string& password : passwords) {
    ASSERT_TRUE(succeeded(platform::storeSecret(key, password))) << password;
    auto found = platform::lookUpSecret(key);
    ASSERT_TRUE(succeeded(found));
    EXPECT_EQ(*found, password);
  }
}

// Each key differs from the first in one field, or splits the same characters differently
// between two fields, or only in the case of its letters: each holds a password of its own.
TEST_F(SecretStoreTest, EachFieldOfTheKeyKeepsPasswordsApart) {
  const std::string dir = keyOf("", "", "").dataDir;
  const std::vector<SecretKey> keys = {
      {dir, "team", "https://dav.example/", "ann"},       {dir + "-other", "team", "https://dav.example/", "ann"},
      {dir, "team2", "https://dav.example/", "ann"},      {dir, "Team", "https://dav.example/", "ann"},
      {dir, "team", "https://dav.example/other/", "ann"}, {dir, "team", "https://DAV.example/", "ann"},
      {dir, "team", "https://dav.example/", "bob"},       {dir, "team", "https://dav.example/", "Ann"},
      {dir, "team", "https://dav.example/", ""},          {dir, "te", "am|https://dav.example/", "ann"},
      {dir, "team|https://dav.example/", "", "ann"},      {dir, "team%7C", "https://dav.example/", "ann"},
      {dir, "team|", "https://dav.example/", "ann"},
  };
  for (const SecretKey& key : keys) track(key);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(succeeded(platform::storeSecret(keys[i], "password " + std::to_string(i)))) << i;
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto found = platform::lookUpSecret(keys[i]);
    ASSERT_TRUE(succeeded(found));
    EXPECT_EQ(*found, "password " + std::to_string(i)) << "key " << i;
  }
  // Removing one leaves the others.
  ASSERT_TRUE(succeeded(platform::removeSecret(keys[0])));
  for (std::size_t i = 1; i < keys.size(); ++i) {
    auto found = platform::lookUpSecret(keys[i]);
    ASSERT_TRUE(succeeded(found));
    EXPECT_EQ(*found, "password " + std::to_string(i)) << "key " << i;
  }
}

TEST_F(SecretStoreTest, TextTheStoreCannotHoldIsRefusedAndNothingStored) {
  struct Case {
    const char* what;
    SecretKey key;
    std::string password;
  };
  const SecretKey good = keyOf("team", "https://dav.example/", "ann");
  const std::vector<Case> cases = {
      {"workspace not UTF-8", {good.dataDir, "te\xffm", good.url, good.user}, "pw-1"},
      {"url with NUL", {good.dataDir, good.workspace, std::string("https://a\0b/", 12), good.user}, "pw-2"},
      {"user with a lone surrogate", {good.dataDir, good.workspace, good.url, "\xed\xa0\x80"}, "pw-3"},
      {"data directory overlong", {good.dataDir + "\xc0\xaf", good.workspace, good.url, good.user}, "pw-4"},
      {"password with NUL", good, std::string("pa\0ss", 5)},
      {"password not UTF-8", good, "pa\xfe"},
  };
  for (const Case& c : cases) {
    track(c.key);
    auto stored = platform::storeSecret(c.key, c.password);
    ASSERT_FALSE(stored.ok()) << c.what;
    EXPECT_EQ(stored.error().kind, SecretFailure::Failed) << c.what;
    EXPECT_EQ(stored.error().error.err, EINVAL) << c.what;
    EXPECT_EQ(stored.error().error.text.find(c.password), std::string::npos) << c.what;
  }
  auto found = platform::lookUpSecret(good);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, std::nullopt);
}

TEST(SecretLabel, NamesTheWorkspaceAndTheServer) {
  EXPECT_EQ(platform::secretLabel({"/data", "团队", "https://dav.example/", "ann"}),
            "Lumoset: 团队 (https://dav.example/)");
}

}  // namespace
}  // namespace lumoset
