// The libraries the platform loads at their first use (platform/library_calls.h): each table
// binds every call of its list from the library the build found, and a library or a call that
// is missing is a failure that names it, never a table with a hole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/curl/curl_calls.h"
#include "platform/expat/expat_calls.h"
#include "platform/freedesktop/glib_calls.h"
#include "platform/freedesktop/secret_calls.h"
#include "platform/libarchive/archive_calls.h"
#include "platform/library_calls.h"

namespace lumoset {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

#define LUMOSET_EXPECT_BOUND(name) EXPECT_NE(reinterpret_cast<const void*>(calls->name), nullptr) << #name;

TEST(LibraryCalls, EveryTableOfThePlatformBindsEachCallOfItsList) {
  {
    const Result<const platform::CurlCalls*> bound = platform::curlCalls();
    ASSERT_TRUE(bound) << bound.error().text;
    const platform::CurlCalls* calls = *bound;
    LUMOSET_CURL_CALLS(LUMOSET_EXPECT_BOUND)
  }
  {
    const Result<const platform::ExpatCalls*> bound = platform::expatCalls();
    ASSERT_TRUE(bound) << bound.error().text;
    const platform::ExpatCalls* calls = *bound;
    LUMOSET_EXPAT_CALLS(LUMOSET_EXPECT_BOUND)
  }
  {
    const Result<const platform::ArchiveCalls*> bound = platform::archiveCalls();
    ASSERT_TRUE(bound) << bound.error().text;
    const platform::ArchiveCalls* calls = *bound;
    LUMOSET_ARCHIVE_CALLS(LUMOSET_EXPECT_BOUND)
  }
  const Result<platform::SecretLibraries> secret = platform::secretLibraries();
  ASSERT_TRUE(secret) << secret.error().text;
  {
    const platform::GLibCalls* calls = secret->gio.glib;
    LUMOSET_GLIB_CALLS(LUMOSET_EXPECT_BOUND)
  }
  {
    const platform::GObjectCalls* calls = secret->gio.gobject;
    LUMOSET_GOBJECT_CALLS(LUMOSET_EXPECT_BOUND)
  }
  {
    const platform::GioCalls* calls = secret->gio.gio;
    LUMOSET_GIO_CALLS(LUMOSET_EXPECT_BOUND)
  }
  {
    const platform::SecretCalls* calls = secret->secret;
    LUMOSET_SECRET_CALLS(LUMOSET_EXPECT_BOUND)
  }
  // Bound once: the same table at every use, GLib's too.
  EXPECT_EQ(*platform::curlCalls(), *platform::curlCalls());
  EXPECT_EQ(*platform::glibCalls(), secret->gio.glib);
}

TEST(LibraryCalls, TheCallsAreTheLibrarysOwn) {
  const Result<const platform::ExpatCalls*> expat = platform::expatCalls();
  ASSERT_TRUE(expat) << expat.error().text;
  EXPECT_STREQ((*expat)->XML_ErrorString(XML_ERROR_SYNTAX), "syntax error");
  const Result<const platform::GLibCalls*> glib = platform::glibCalls();
  ASSERT_TRUE(glib) << glib.error().text;
  // (GLib's header makes g_str_equal a macro where it is called by that name.)
  const auto equal = (*glib)->g_str_equal;
  EXPECT_TRUE(equal("lumoset", "lumoset"));
  EXPECT_FALSE(equal("lumoset", "Lumoset"));
}

// A table of two calls of the C library, the second one given as `second`.
struct TwoCalls {
  decltype(&::strlen) first = nullptr;
  decltype(&::strlen) second = nullptr;
};

TEST(LibraryCalls, AMissingLibraryOrCallFailsNamingIt) {
  const Result<platform::library::Loaded> missing = platform::library::open("liblumoset-no-such-library.so.0");
  ASSERT_FALSE(missing);
  EXPECT_THAT(missing.error().text, StartsWith("liblumoset-no-such-library.so.0 cannot be loaded: "));
  EXPECT_EQ(missing.error().path, "liblumoset-no-such-library.so.0");

  struct Case {
    const char* second;
    bool bound;
    std::string text;  // the start of the failure's text
  };
  const Case cases[] = {
      {"strnlen", true, ""},
      {"lumoset_no_such_call", false, "libc.so.6 has no lumoset_no_such_call: "},
  };
  for (const Case& c : cases) {
    bool filled = false;
    const Result<TwoCalls> bound =
        platform::library::bind<TwoCalls>("libc.so.6", [&](platform::library::Binder& binder, TwoCalls& calls) {
          binder.bind(calls.first, "strlen");
          binder.bind(calls.second, c.second);
          filled = calls.first != nullptr;
        });
    EXPECT_TRUE(filled) << c.second;
    ASSERT_EQ(bound.ok(), c.bound) << c.second;
    if (c.bound) {
      EXPECT_EQ(bound->first("four"), 4u);
      EXPECT_NE(reinterpret_cast<const void*>(bound->second), nullptr);
    } else {
      EXPECT_THAT(bound.error().text, StartsWith(c.text));
      EXPECT_THAT(bound.error().text, HasSubstr("lumoset_no_such_call"));
    }
  }
  const Result<TwoCalls> nowhere = platform::library::bind<TwoCalls>(
      "liblumoset-no-such-library.so.0", [](platform::library::Binder&, TwoCalls&) { ADD_FAILURE() << "filled"; });
  ASSERT_FALSE(nowhere);
  EXPECT_THAT(nowhere.error().text, StartsWith("liblumoset-no-such-library.so.0 cannot be loaded: "));
}

}  // namespace
}  // namespace lumoset
