#pragma once
// What every system's secret store shares: the label of a password, the checks of a key and a
// password before either goes to the store, and the wiping of the copies made on the way.
// Internal to the platform library.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/secret_store.h"

namespace lumoset::platform::secret {

// True when text is valid UTF-8 (no overlong form, surrogate or value above U+10FFFF) and
// holds no NUL.
bool storableText(std::string_view text);

// The Error (err EINVAL, op "secret") naming the first field of key, or the password, that is
// not storableText; nullopt when all are. The password's text is never in it.
std::optional<Error> unstorable(const SecretKey& key, std::string_view password);

// Overwrites the bytes of a copy that held a password, in a way the compiler keeps, and
// empties it.
void wipe(std::string& text);

}  // namespace lumoset::platform::secret
