#pragma once
// The calls of libsecret that the secret store makes (freedesktop/secret_store_libsecret.cpp),
// bound at the first password stored, looked up or removed, with GLib's three libraries
// (freedesktop/glib_calls.h) that it stands on. Internal to the platform library.
#include <libsecret/secret.h>

#include "base/result.h"
#include "platform/freedesktop/glib_calls.h"
#include "platform/library_calls.h"

#define LUMOSET_SECRET_CALLS(X) \
  X(secret_error_get_quark)     \
  X(secret_service_search_sync) \
  X(secret_password_store_sync) \
  X(secret_item_get_locked)     \
  X(secret_item_get_secret)     \
  X(secret_item_delete_sync)    \
  X(secret_value_get)           \
  X(secret_value_unref)

namespace lumoset::platform {

struct SecretCalls {
  LUMOSET_SECRET_CALLS(LUMOSET_CALL_POINTER)
};

struct SecretLibraries {
  GioLibraries gio;
  const SecretCalls* secret = nullptr;
};

// libsecret's calls and those of the libraries below it, bound once; the Error names the
// library or the call that is missing.
Result<SecretLibraries> secretLibraries();

}  // namespace lumoset::platform
