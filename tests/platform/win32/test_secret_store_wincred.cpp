// The Credential Manager's record of a password, as the system's own tools list it: a generic
// credential kept on this computer, the user as its user name, the label as its comment, the
// password's UTF-8 bytes as its blob, and its target name beginning "Lumoset:".
#include <windows.h>

#include <wincred.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/secret_store.h"
#include "support/secret_store_fixture.h"

namespace lumoset {
namespace {

using testsupport::SecretStoreTest;
using testsupport::succeeded;

TEST_F(SecretStoreTest, CredentialIsGenericKeptOnThisComputerAndLabelled) {
  // A workspace name of this test alone, so that the listing finds no other test's credential.
  const std::string workspace = "团队 " + testsupport::u8string(sandbox.root().filename());
  const platform::SecretKey key = keyOf(workspace, "https://dav.example/", "Ann");
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "密码\n\"x\"")));
  DWORD count = 0;
  PCREDENTIALW* credentials = nullptr;
  ASSERT_TRUE(::CredEnumerateW(L"Lumoset:*", 0, &count, &credentials)) << ::GetLastError();
  const std::wstring label = testsupport::u8path(platform::secretLabel(key)).wstring();
  int found = 0;
  for (DWORD i = 0; i < count; ++i) {
    const CREDENTIALW& credential = *credentials[i];
    if (credential.Comment == nullptr || label != credential.Comment) continue;
    ++found;
    EXPECT_EQ(credential.Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
    EXPECT_EQ(credential.Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    EXPECT_STREQ(credential.UserName, L"Ann");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(credential.CredentialBlob), credential.CredentialBlobSize),
              "密码\n\"x\"");
    EXPECT_EQ(std::wstring(credential.TargetName).rfind(L"Lumoset:", 0), 0u);
  }
  ::CredFree(credentials);
  EXPECT_EQ(found, 1);
}

TEST_F(SecretStoreTest, PasswordLongerThanTheManagerKeepsIsRefused) {
  const platform::SecretKey key = keyOf("team", "https://dav.example/", "ann");
  auto stored = platform::storeSecret(key, std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x'));
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind, platform::SecretFailure::Failed);
  ASSERT_TRUE(succeeded(platform::storeSecret(key, std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'x'))));
  auto found = platform::lookUpSecret(key);
  ASSERT_TRUE(succeeded(found));
  EXPECT_EQ(*found, std::string(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'x'));
}

}  // namespace
}  // namespace lumoset
