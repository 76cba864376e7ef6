// GLib's three libraries and libsecret opened by their sonames, as the build found them
// (LUMOSET_GLIB_LIBRARY, LUMOSET_GOBJECT_LIBRARY, LUMOSET_GIO_LIBRARY, LUMOSET_SECRET_LIBRARY),
// each at its first use.
#include "platform/freedesktop/glib_calls.h"
#include "platform/freedesktop/secret_calls.h"

namespace lumoset::platform {
namespace {

// A table's pointer, or its Error.
template <class Calls>
Result<const Calls*> boundOf(const Result<Calls>& bound) {
  if (!bound) return fail(bound.error());
  // The pointer leads into the caller's Result, so that must outlive each use of it: the callers
  // below pass function statics, never a local.
  return &*bound;
}

Result<const GObjectCalls*> gobjectCalls() {
  // Set up once, even when threads race to the first call. A failure is kept as well: after one
  // failed bind, each later call in the process gets the same Error without a new try.
  static const Result<GObjectCalls> bound = library::bind<GObjectCalls>(
      LUMOSET_GOBJECT_LIBRARY,
      [](library::Binder& binder, GObjectCalls& calls) { LUMOSET_GOBJECT_CALLS(LUMOSET_BIND_CALL) });
  return boundOf(bound);
}

Result<const GioCalls*> gioCalls() {
  static const Result<GioCalls> bound = library::bind<GioCalls>(
      LUMOSET_GIO_LIBRARY, [](library::Binder& binder, GioCalls& calls) { LUMOSET_GIO_CALLS(LUMOSET_BIND_CALL) });
  return boundOf(bound);
}

Result<const SecretCalls*> secretCalls() {
  static const Result<SecretCalls> bound = library::bind<SecretCalls>(
      LUMOSET_SECRET_LIBRARY,
      [](library::Binder& binder, SecretCalls& calls) { LUMOSET_SECRET_CALLS(LUMOSET_BIND_CALL) });
  return boundOf(bound);
}

}  // namespace

Result<const GLibCalls*> glibCalls() {
  static const Result<GLibCalls> bound = library::bind<GLibCalls>(
      LUMOSET_GLIB_LIBRARY, [](library::Binder& binder, GLibCalls& calls) { LUMOSET_GLIB_CALLS(LUMOSET_BIND_CALL) });
  return boundOf(bound);
}

Result<GioLibraries> gioLibraries() {
  // From the lowest library up, stopping at the first failure: if GObject's table fails to bind,
  // gioCalls() is not reached and GObject's Error is the one returned.
  const Result<const GLibCalls*> glib = glibCalls();
  if (!glib) return fail(glib.error());
  const Result<const GObjectCalls*> gobject = gobjectCalls();
  if (!gobject) return fail(gobject.error());
  const Result<const GioCalls*> gio = gioCalls();
  if (!gio) return fail(gio.error());
  // Plain pointers to the static tables, so the struct can be copied freely and has nothing to
  // free.
  return GioLibraries{*glib, *gobject, *gio};
}

Result<SecretLibraries> secretLibraries() {
  // Bound before libsecret, so a missing GLib is reported under its own Error; the secret store
  // turns either failure into NoStore.
  Result<GioLibraries> gio = gioLibraries();
  if (!gio) return fail(std::move(gio).error());
  const Result<const SecretCalls*> secret = secretCalls();
  if (!secret) return fail(secret.error());
  return SecretLibraries{*gio, *secret};
}

}  // namespace lumoset::platform
