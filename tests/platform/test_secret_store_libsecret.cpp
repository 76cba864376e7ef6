// The Secret Service through libsecret, against gnome-keyring on a session bus of the test's
// own: the label the keyring manager shows, the password in no file (the keyring's own holds it
// encrypted), and where no store can be reached (no Secret Service on the bus, no bus, a locked
// collection) the "no secret store" failure, within seconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/secret_store.h"
#include "support/sandbox.h"
#include "support/secret_service.h"
#include "support/secret_store_fixture.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using platform::SecretFailure;
using platform::SecretKey;
using testsupport::SecretStoreTest;
using testsupport::succeeded;

TEST_F(SecretStoreTest, ItemIsLabelledWithTheWorkspaceAndTheServer) {
  const SecretKey key = keyOf("团队", "https://dav.example/", "ann");
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "s3cret")));
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "again")));
  // Found through the service as a keyring manager finds it: by the attributes alone.
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("workspace"), const_cast<char*>("团队"));
  GError* error = nullptr;
  GList* items = secret_service_search_sync(nullptr, nullptr, attributes, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attributes);
  ASSERT_EQ(error, nullptr) << error->message;
  std::vector<std::string> labels;
  for (GList* item = items; item != nullptr; item = item->next) {
    gchar* label = secret_item_get_label(SECRET_ITEM(item->data));
    labels.emplace_back(label);
    g_free(label);
  }
  g_list_free_full(items, g_object_unref);
  EXPECT_THAT(labels, testing::ElementsAre("Lumoset: 团队 (https://dav.example/)"));
}

// Every file below the sandbox (the data directory, HOME, XDG_DATA_HOME with the keyring, the
// runtime directory) read whole: the clear text is in none, and the keyring's file exists.
TEST_F(SecretStoreTest, PasswordIsInNoFileNotEvenTheKeyringsInClear) {
  const std::string password = "Zq7-clear-text-不在文件里-9xW";
  testsupport::writeText(sandbox.data() / "workspace.json", "{}");
  const fs::path keyringFile = sandbox.root() / "data-home" / "keyrings" / "login.keyring";
  const std::uintmax_t emptySize = fs::exists(keyringFile) ? fs::file_size(keyringFile) : 0;
  ASSERT_TRUE(succeeded(platform::storeSecret(keyOf("team", "https://dav.example/", "ann"), password)));
  ASSERT_TRUE(succeeded(platform::storeSecret(keyOf("team", "https://dav.example/", "bob"), password)));
  // gnome-keyring writes the keyring's file as the keyring changes: it grows with the items.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::uintmax_t keyringSize = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    keyringSize = fs::exists(keyringFile) ? fs::file_size(keyringFile) : 0;
    if (keyringSize > emptySize + 2 * password.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(keyringSize, emptySize + 2 * password.size()) << "the keyring's file does not hold the items";
  std::vector<std::string> read;
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.root())) {
    if (!entry.is_regular_file()) continue;
    const std::string content = testsupport::readText(entry.path());
    EXPECT_EQ(content.find(password), std::string::npos) << entry.path();
    EXPECT_EQ(content.find("Zq7-clear-text"), std::string::npos) << entry.path();
    read.push_back(entry.path().lexically_relative(sandbox.root()).string());
  }
  EXPECT_THAT(read, testing::IsSupersetOf({"data-home/keyrings/login.keyring", "work/data/workspace.json"}));
}

// A locked collection (the user locked it, and no prompt can unlock it here) is no store: not
// "none stored", not a password.
TEST_F(SecretStoreTest, LockedCollectionIsNoStore) {
  const SecretKey key = keyOf("team", "https://dav.example/", "ann");
  ASSERT_TRUE(succeeded(platform::storeSecret(key, "s3cret")));
  ASSERT_TRUE(bus->call("org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                        g_variant_new_parsed("([@o '/org/freedesktop/secrets/collection/login'],)")));
  const auto started = std::chrono::steady_clock::now();
  auto found = platform::lookUpSecret(key);
  ASSERT_FALSE(found.ok()) << (*found ? **found : "none");
  EXPECT_EQ(found.error().kind, SecretFailure::NoStore) << found.error().error.text;
  auto stored = platform::storeSecret(key, "other");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind, SecretFailure::NoStore) << stored.error().error.text;
  auto removed = platform::removeSecret(key);
  ASSERT_FALSE(removed.ok()) << (*removed ? "removed" : "none");
  EXPECT_EQ(removed.error().kind, SecretFailure::NoStore) << removed.error().error.text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// Where no store runs, each of the three calls fails as NoStore, within seconds.
void expectNoStore(const SecretKey& key) {
  const auto started = std::chrono::steady_clock::now();
  auto stored = platform::storeSecret(key, "s3cret");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().kind, SecretFailure::NoStore) << stored.error().error.text;
  EXPECT_EQ(stored.error().error.text.find("s3cret"), std::string::npos);
  auto found = platform::lookUpSecret(key);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().kind, SecretFailure::NoStore) << found.error().error.text;
  auto removed = platform::removeSecret(key);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().kind, SecretFailure::NoStore) << removed.error().error.text;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

class NoSecretStoreTest : public testsupport::SandboxTest {
 protected:
  void SetUp() override {
    if (!testsupport::firstSessionBusOfThisProcess()) GTEST_SKIP() << "needs a process of its own, as CTest runs it";
    sandbox.setText("DISPLAY", "");
    testsupport::unsetEnv("DISPLAY");
    const fs::path runtime = sandbox.root() / "runtime";
    fs::create_directories(runtime);
    sandbox.set("XDG_RUNTIME_DIR", runtime);
  }
  ~NoSecretStoreTest() override { testsupport::forgetSessionBus(); }

  SecretKey key() const { return {testsupport::u8string(sandbox.data()), "team", "https://dav.example/", "ann"}; }
};

TEST_F(NoSecretStoreTest, BusWithoutSecretServiceIsNoStore) {
  testsupport::PrivateSessionBus bus(sandbox);
  expectNoStore(key());
}

TEST_F(NoSecretStoreTest, NoSessionBusIsNoStore) {
  struct Case {
    const char* what;
    std::optional<std::string> address;
  };
  const std::vector<Case> cases = {
      {"no address, no bus in the runtime directory", std::nullopt},
      {"an address where nothing listens", "unix:path=" + (sandbox.root() / "no-bus").string()},
      {"an address that is not one", "nonsense"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.address) {
      sandbox.setText("DBUS_SESSION_BUS_ADDRESS", *c.address);
    } else {
      sandbox.setText("DBUS_SESSION_BUS_ADDRESS", "");
      testsupport::unsetEnv("DBUS_SESSION_BUS_ADDRESS");
    }
    expectNoStore(key());
  }
}

}  // namespace
}  // namespace lumoset
