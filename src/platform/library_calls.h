#pragma once
// A system library's C calls, bound when the program first needs one of them rather than when
// it starts. A program linked to libcurl, libarchive or libsecret loads them and the dozens of
// libraries they stand on (TLS, Kerberos, LDAP, ICU, GIO) before main, whatever it goes on to
// do; a command that opens a link or lists instances needs none of them.
//
// Each library's calls are one list of names, LUMOSET_<LIBRARY>_CALLS(X), from which come its
// table of pointers, each typed by the library's own declaration (LUMOSET_CALL_POINTER), and
// the binding that fills the table (LUMOSET_BIND_CALL). A library is opened by its soname once
// per process, on the system's search path, and stays loaded; a failure to open it or to find
// a call in it is an Error whose text names the library and the call, and the feature that
// needed it fails with that text. Internal to the platform library.
#include <string>
#include <type_traits>
#include <utility>

#include "base/result.h"

namespace lumoset::platform::library {

// A library opened by its soname (never closed).
struct Loaded {
  void* handle = nullptr;
  std::string soname;
};

// Opens the library, or fails with "<soname> cannot be loaded: <the loader's reason>".
Result<Loaded> open(const char* soname);

// The address of the call in the library, or fails with "<soname> has no <call>: ...".
Result<void*> find(const Loaded& library, const char* call);

// Fills a table of calls: bind(slot, name) for each name of its list; after the first call that
// is missing the others are skipped, and failure() tells which one it was.
class Binder {
 public:
  explicit Binder(const Loaded& library) : library_(library) {}

  template <class Pointer>
  void bind(Pointer& slot, const char* call) {
    static_assert(std::is_pointer_v<Pointer> && std::is_function_v<std::remove_pointer_t<Pointer>>);
    if (!failure_.text.empty()) return;
    Result<void*> found = find(library_, call);
    if (!found) {
      failure_ = found.error();
      return;
    }
    slot = reinterpret_cast<Pointer>(*found);
  }

  const Error* failure() const { return failure_.text.empty() ? nullptr : &failure_; }

 private:
  const Loaded& library_;
  Error failure_;
};

// The table Calls of the library, filled by fill(binder, table); fails as open and find do.
template <class Calls, class Fill>
Result<Calls> bind(const char* soname, Fill fill) {
  Result<Loaded> loaded = open(soname);
  if (!loaded) return fail(std::move(loaded).error());
  Calls calls{};
  Binder binder(*loaded);
  fill(binder, calls);
  if (const Error* missing = binder.failure()) return fail(*missing);
  return calls;
}

}  // namespace lumoset::platform::library

// One member of a table of calls: a pointer typed as the library declares the call.
#define LUMOSET_CALL_POINTER(name) decltype(&::name) name = nullptr;
// One binding of a table's member inside a fill function whose arguments are (binder, calls).
#define LUMOSET_BIND_CALL(name) binder.bind(calls.name, #name);
// One member's value in a table of calls the program is linked to (a static library's).
#define LUMOSET_LINKED_CALL(name) &::name,
