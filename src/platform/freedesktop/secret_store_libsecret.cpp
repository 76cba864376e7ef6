// Passwords in the Secret Service through libsecret's synchronous calls, in the user's default
// collection, as items of the program's own schema whose attributes are the key's four fields.
// The schema's name is matched too, so no other program's item is ever taken for ours.
//
// libsecret gives the password in memory of its own that it wipes when freed
// (secret_password_free); the copy made here to store one is wiped after use.
//
// libsecret and GLib's libraries are loaded at the first password stored, looked up or removed
// (freedesktop/secret_calls.h); where they cannot be, there is no store (NoStore, with the
// loader's text), as on a machine without a session bus.
#include <libsecret/secret.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/freedesktop/secret_calls.h"
#include "platform/secret_fields.h"
#include "platform/secret_store.h"

namespace lumoset::platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema kSchema = {
      "org.lumoset.SharedWorkspace",
      SECRET_SCHEMA_NONE,
      {
          {"data-dir", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"workspace", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"url", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
  };
  return &kSchema;
}

// Whether a failure means that no store could be reached: the session bus (none, refused,
// closed, gone), no owner of the Secret Service's name and none to start, a service that does
// not answer, or a collection left locked (its prompt declined or impossible to show).
bool noStore(const SecretLibraries& lib, const GError* gerror) {
  if (gerror->domain == lib.gio.gio->g_dbus_error_quark()) {
    switch (gerror->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_ADDRESS_IN_USE:
      case G_DBUS_ERROR_BAD_ADDRESS:
      case G_DBUS_ERROR_FILE_NOT_FOUND:
      case G_DBUS_ERROR_UNKNOWN_METHOD:
      case G_DBUS_ERROR_UNKNOWN_OBJECT:
      case G_DBUS_ERROR_UNKNOWN_INTERFACE:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FORK_FAILED:
      case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
      case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
      case G_DBUS_ERROR_SPAWN_FAILED:
      case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
      case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
      case G_DBUS_ERROR_SPAWN_FILE_INVALID:
      case G_DBUS_ERROR_SPAWN_NO_MEMORY: return true;
      default: return false;
    }
  }
  if (gerror->domain == lib.gio.gio->g_io_error_quark()) {
    switch (gerror->code) {
      case G_IO_ERROR_NOT_FOUND:
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_CLOSED:
      case G_IO_ERROR_TIMED_OUT:
      case G_IO_ERROR_BROKEN_PIPE:
      case G_IO_ERROR_NOT_CONNECTED:
      case G_IO_ERROR_CANCELLED: return true;
      default: return false;
    }
  }
  return gerror->domain == lib.secret->secret_error_get_quark() && gerror->code == SECRET_ERROR_IS_LOCKED;
}

Failed<SecretError> failure(const char* op, const SecretKey& key, SecretFailure kind, const std::string& reason) {
  Error error;
  error.op = op;
  error.path = secretLabel(key);
  error.err = kind == SecretFailure::NoStore ? ENOTCONN : EIO;
  error.text = std::string(op) + " " + error.path + ": " + reason;
  return fail(kind, std::move(error));
}

// The failure libsecret reported; one without an error is a prompt that did not unlock.
Failed<SecretError> failure(const SecretLibraries& lib, const char* op, const SecretKey& key, GError* gerror) {
  if (gerror == nullptr) return failure(op, key, SecretFailure::NoStore, "the collection was not unlocked");
  const SecretFailure kind = noStore(lib, gerror) ? SecretFailure::NoStore : SecretFailure::Failed;
  const std::string reason = gerror->message;
  lib.gio.glib->g_error_free(gerror);
  return failure(op, key, kind, reason);
}

Failed<SecretError> unstorableFailure(Error error) { return fail(SecretFailure::Failed, std::move(error)); }

// The session bus, reached first: any failure to reach it (no address, nothing listening,
// nothing to start one) means that there is no store, whatever GLib calls it; so does the
// process's session connection once the bus has closed it. Its text, or nullopt when the bus
// answers.
std::optional<std::string> sessionBusMissing(const SecretLibraries& lib) {
  GError* gerror = nullptr;
  GDBusConnection* bus = lib.gio.gio->g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
  if (bus != nullptr) {
    const bool closed = lib.gio.gio->g_dbus_connection_is_closed(bus);
    lib.gio.gobject->g_object_unref(bus);
    if (closed) return std::string("the session bus closed the connection");
    return std::nullopt;
  }
  std::string reason = "no session bus";
  if (gerror != nullptr) {
    reason += std::string(": ") + gerror->message;
    lib.gio.glib->g_error_free(gerror);
  }
  return reason;
}

// The libraries, or the failure of a store that cannot be reached.
Result<SecretLibraries, SecretError> libraries(const char* op, const SecretKey& key) {
  Result<SecretLibraries> loaded = secretLibraries();
  if (!loaded) return failure(op, key, SecretFailure::NoStore, loaded.error().text);
  return *loaded;
}

// The list of items as libsecret answers it, freed with each item.
void freeItems(const SecretLibraries& lib, GList* items) {
  lib.gio.glib->g_list_free_full(items, lib.gio.gobject->g_object_unref);
}

// An item of the list (libsecret's search answers SecretItem objects).
SecretItem* itemOf(GList* item) { return static_cast<SecretItem*>(item->data); }

// The items of the key, each collection they are in unlocked first where it is locked (which
// may ask the user); a failure as the call's. The caller frees the list (freeItems).
Result<GList*, SecretError> itemsOf(const SecretLibraries& lib, const char* op, const SecretKey& key,
                                    bool withSecrets) {
  if (auto missing = sessionBusMissing(lib)) return failure(op, key, SecretFailure::NoStore, *missing);
  const GLibCalls& glib = *lib.gio.glib;
  GHashTable* attributes = glib.g_hash_table_new(glib.g_str_hash, glib.g_str_equal);
  glib.g_hash_table_insert(attributes, const_cast<char*>("data-dir"), const_cast<char*>(key.dataDir.c_str()));
  glib.g_hash_table_insert(attributes, const_cast<char*>("workspace"), const_cast<char*>(key.workspace.c_str()));
  glib.g_hash_table_insert(attributes, const_cast<char*>("url"), const_cast<char*>(key.url.c_str()));
  glib.g_hash_table_insert(attributes, const_cast<char*>("user"), const_cast<char*>(key.user.c_str()));
  int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
  if (withSecrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
  GError* gerror = nullptr;
  GList* items =
      lib.secret->secret_service_search_sync(nullptr, schema(), attributes, SecretSearchFlags(flags), nullptr, &gerror);
  glib.g_hash_table_unref(attributes);
  if (gerror != nullptr) {
    freeItems(lib, items);
    return failure(lib, op, key, gerror);
  }
  return items;
}

bool anyLocked(const SecretLibraries& lib, GList* items) {
  for (GList* item = items; item != nullptr; item = item->next) {
    if (lib.secret->secret_item_get_locked(itemOf(item))) return true;
  }
  return false;
}

}  // namespace

Result<void, SecretError> storeSecret(const SecretKey& key, std::string_view password) {
  if (auto bad = secret::unstorable(key, password)) return unstorableFailure(std::move(*bad));
  const Result<SecretLibraries, SecretError> lib = libraries("secret store", key);
  if (!lib) return fail(lib.error());
  if (auto missing = sessionBusMissing(*lib)) return failure("secret store", key, SecretFailure::NoStore, *missing);
  std::string text(password);
  const std::string label = secretLabel(key);
  GError* gerror = nullptr;
  const gboolean stored = lib->secret->secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr, &gerror, "data-dir",
      key.dataDir.c_str(), "workspace", key.workspace.c_str(), "url", key.url.c_str(), "user", key.user.c_str(),
      nullptr);
  secret::wipe(text);
  if (!stored) return failure(*lib, "secret store", key, gerror);
  return {};
}

// Looked up and removed item by item rather than with secret_password_lookup_sync and
// secret_password_clear_sync, which answer "none" for an item whose collection stays locked
// (its prompt declined, or none could be shown): such an item is there, in a store that cannot
// be reached.
Result<std::optional<std::string>, SecretError> lookUpSecret(const SecretKey& key) {
  if (auto bad = secret::unstorable(key, {})) return unstorableFailure(std::move(*bad));
  const Result<SecretLibraries, SecretError> lib = libraries("secret lookup", key);
  if (!lib) return fail(lib.error());
  auto items = itemsOf(*lib, "secret lookup", key, true);
  if (!items) return fail(std::move(items).error());
  std::optional<std::string> password;
  const bool locked = anyLocked(*lib, *items);
  for (GList* item = *items; item != nullptr && !password && !locked; item = item->next) {
    // In libsecret's memory, wiped when the value goes.
    SecretValue* value = lib->secret->secret_item_get_secret(itemOf(item));
    if (value == nullptr) continue;
    gsize length = 0;
    const gchar* bytes = lib->secret->secret_value_get(value, &length);
    password.emplace(bytes, length);
    lib->secret->secret_value_unref(value);
  }
  freeItems(*lib, *items);
  if (locked) return failure(*lib, "secret lookup", key, nullptr);
  return password;
}

Result<bool, SecretError> removeSecret(const SecretKey& key) {
  if (auto bad = secret::unstorable(key, {})) return unstorableFailure(std::move(*bad));
  const Result<SecretLibraries, SecretError> lib = libraries("secret removal", key);
  if (!lib) return fail(lib.error());
  auto items = itemsOf(*lib, "secret removal", key, false);
  if (!items) return fail(std::move(items).error());
  if (anyLocked(*lib, *items)) {
    freeItems(*lib, *items);
    return failure(*lib, "secret removal", key, nullptr);
  }
  bool removed = false;
  GError* gerror = nullptr;
  for (GList* item = *items; item != nullptr && gerror == nullptr; item = item->next) {
    if (lib->secret->secret_item_delete_sync(itemOf(item), nullptr, &gerror)) removed = true;
  }
  freeItems(*lib, *items);
  if (gerror != nullptr) return failure(*lib, "secret removal", key, gerror);
  return removed;
}

}  // namespace lumoset::platform
