#pragma once
// Passwords in the desktop's secret store: the Secret Service through libsecret on Linux (the
// user's default collection, gnome-keyring or KWallet), the user's Credential Manager on Windows.
// A password is never kept anywhere else by these functions: no file, no log line, no process
// argument.
//
// The calls wait for the store (and, where a collection is locked, for the user to unlock it),
// so they are made off the interface thread.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// What a password belongs to. All four fields name it: two data directories, two workspaces,
// two servers or two users never share or overwrite each other's password. Each field is UTF-8
// text without NUL.
struct SecretKey {
  std::string dataDir;    // the data directory's absolute path
  std::string workspace;  // the workspace's name
  std::string url;        // the server's URL
  std::string user;       // the user name on that server
};

enum class SecretFailure {
  NoStore,  // no secret store can be reached: no session bus, no Secret Service on it, a locked
            // collection the user did not unlock (on Windows, a logon session without credentials)
  Failed,   // the store was reached and refused or failed the step (error.text says how), or the
            // key or the password cannot be stored (err EINVAL: not UTF-8, or a NUL in it)
};

using SecretError = ErrorOf<SecretFailure>;

// The label the desktop's keyring manager shows for the password: "Lumoset: <workspace> (<url>)".
std::string secretLabel(const SecretKey& key);

// Stores the password for key, replacing the one stored for the same key.
Result<void, SecretError> storeSecret(const SecretKey& key, std::string_view password);

// The password stored for key; nullopt when none is stored.
Result<std::optional<std::string>, SecretError> lookUpSecret(const SecretKey& key);

// Removes the password stored for key; answers whether there was one.
Result<bool, SecretError> removeSecret(const SecretKey& key);

}  // namespace lumoset::platform
