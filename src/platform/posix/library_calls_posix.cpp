// Libraries opened at their first use (platform/library_calls.h) through the dynamic loader:
// dlopen by soname with every call bound at once (RTLD_NOW), the library's names kept to
// itself (RTLD_LOCAL), and dlsym. dlerror's text is the calling thread's own.
#include <dlfcn.h>

#include <cerrno>
#include <string>

#include "platform/library_calls.h"

namespace lumoset::platform::library {
namespace {

std::string loaderReason() {
  const char* why = ::dlerror();
  return why != nullptr ? why : "unknown reason";
}

}  // namespace

Result<Loaded> open(const char* soname) {
  void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    return fail(Error{ENOENT, "dlopen", soname, std::string(soname) + " cannot be loaded: " + loaderReason()});
  }
  return Loaded{handle, soname};
}

Result<void*> find(const Loaded& library, const char* call) {
  ::dlerror();  // a null symbol is told from a missing one by the error it leaves
  void* address = ::dlsym(library.handle, call);
  if (address == nullptr) {
    return fail(Error{ENOENT, "dlsym", library.soname, library.soname + " has no " + call + ": " + loaderReason()});
  }
  return address;
}

}  // namespace lumoset::platform::library
