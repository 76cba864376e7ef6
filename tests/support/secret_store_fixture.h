#pragma once
// A test of the secret store against the system's real one. Each test has a sandbox whose data
// directory is in every key it makes (keyOf), so tests that run at the same time never meet.
// On Linux the store is gnome-keyring's Secret Service on a session bus of the test's own
// (support/secret_service.h), gone with the test. On Windows it is the user's Credential
// Manager, shared by the session: every key the test used (keyOf, track) is removed from it
// when the test ends.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/secret_store.h"
#include "support/sandbox.h"
#ifndef _WIN32
#include "support/secret_service.h"
#endif

namespace lumoset::testsupport {

// Success, or the failure's kind and text.
template <class T>
::testing::AssertionResult succeeded(const Result<T, platform::SecretError>& result) {
  if (result.ok()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << (result.error().kind == platform::SecretFailure::NoStore ? "no store: "
                                                                                                   : "failed: ")
                                       << result.error().error.text;
}

class SecretStoreTest : public ::testing::Test {
 protected:
#ifndef _WIN32
  void SetUp() override {
    if (!firstSessionBusOfThisProcess()) GTEST_SKIP() << "needs a process of its own, as CTest runs it";
    // GLib must not start a bus of its own for the X display should the test's one be gone.
    sandbox.setText("DISPLAY", "");
    unsetEnv("DISPLAY");
    bus.emplace(sandbox);
    keyring.emplace(sandbox, *bus, "keyring password");
  }
#endif
  ~SecretStoreTest() override {
#ifdef _WIN32
    for (const platform::SecretKey& key : used_) (void)platform::removeSecret(key);
#else
    keyring.reset();
    bus.reset();
#endif
  }

  // A key of this test's data directory.
  platform::SecretKey keyOf(const std::string& workspace, const std::string& url, const std::string& user) {
    platform::SecretKey key{u8string(sandbox.data()), workspace, url, user};
    track(key);
    return key;
  }
  void track(const platform::SecretKey& key) { used_.push_back(key); }

  Sandbox sandbox;
#ifndef _WIN32
  std::optional<PrivateSessionBus> bus;
  std::optional<KeyringDaemon> keyring;
#endif

 private:
  std::vector<platform::SecretKey> used_;
};

}  // namespace lumoset::testsupport
