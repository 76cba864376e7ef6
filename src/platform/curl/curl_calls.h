#pragma once
// The calls of libcurl that the HTTP exchange makes (curl/http_curl.cpp), bound at the first
// exchange (platform/library_calls.h): a program that sends no request never loads libcurl nor
// what it stands on (TLS, Kerberos, LDAP, SSH, IDN, compression). Internal to the platform
// library.
#include <curl/curl.h>

#include "base/result.h"
#include "platform/library_calls.h"

#define LUMOSET_CURL_CALLS(X) \
  X(curl_easy_init)           \
  X(curl_easy_cleanup)        \
  X(curl_easy_setopt)         \
  X(curl_easy_getinfo)        \
  X(curl_easy_perform)        \
  X(curl_easy_strerror)       \
  X(curl_slist_append)        \
  X(curl_slist_free_all)

namespace lumoset::platform {

struct CurlCalls {
  LUMOSET_CURL_CALLS(LUMOSET_CALL_POINTER)
};

// libcurl's calls, bound once; the Error names the library or the call that is missing.
Result<const CurlCalls*> curlCalls();

}  // namespace lumoset::platform
