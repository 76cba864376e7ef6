#pragma once
// What the Windows implementations of the platform share: text between the program's UTF-8
// and the system's UTF-16, paths as the wide file calls take them, and Win32 error codes as
// the error numbers and Error records the rest of the program knows. Internal to the
// platform library and the Windows window (src/shell/webview2/), which shares its text
// conversions; declared without <windows.h> (a DWORD is an unsigned long).
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform::win32 {

// UTF-8 to UTF-16; a byte that is not part of a valid character becomes U+FFFD.
std::wstring widen(std::string_view utf8);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view utf16);

// A path for the wide file calls. An absolute path (a drive's "C:\..." or a share's
// "\\server\share\...") is cleaned lexically and given the "\\?\" prefix, so that it may be
// longer than MAX_PATH and every element is taken as it is written (no trailing dots or
// blanks dropped, no device names); a path that already has such a prefix stays as it is.
// A relative path is resolved against the working directory by the system; only when that
// makes it too long for the plain form is it made absolute here and prefixed.
std::wstring filePath(std::string_view utf8);

// The attributes (FILE_ATTRIBUTE_*) of what a path names, symbolic links and junctions
// followed; 0 and the Win32 error code in `error` when it cannot be reached.
unsigned long followedAttributes(const std::wstring& path, unsigned long& error);

// The C run time's error number for a Win32 error code (ERROR_FILE_NOT_FOUND and
// ERROR_PATH_NOT_FOUND give ENOENT, ERROR_ALREADY_EXISTS EEXIST, ERROR_ACCESS_DENIED
// EACCES, ...), as the rest of the program compares them.
int errnoOf(unsigned long code);

// The system's text for a Win32 error code, in the user's language, without the line end.
std::string messageOf(unsigned long code);

// The Error of a step that failed with a Win32 error code: err is errnoOf(code) and the text
// "<op> <path>: <the system's text>".
Error stepError(std::string_view op, std::string path, unsigned long code);

// How a directory is named by the kernel objects that stand for it in every process of the
// session (the change lock's mutex, the directory claim): its final path (links resolved, as
// GetFinalPathNameByHandleW gives it) upper-cased, so that every way of writing it is the
// same directory, and the FNV-1a hash of that path as 16 hex digits. Fails with op "open" and
// pathForError when the directory cannot be opened.
struct DirectoryIdentity {
  std::wstring finalPath;
  std::wstring hash;
};
Result<DirectoryIdentity> directoryIdentity(const std::string& dir, const std::string& pathForError);

}  // namespace lumoset::platform::win32
