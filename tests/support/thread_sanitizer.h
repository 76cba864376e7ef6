#pragma once
// Whether this test program is built with ThreadSanitizer, which cannot follow a process forked
// from a threaded one that then starts threads of its own (it ends such a child at its first
// thread): the few cases that fork the program's own code are run by the other builds.
namespace lumoset::testsupport {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

}  // namespace lumoset::testsupport
