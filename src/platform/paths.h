#pragma once
// The lexical rules of paths on this system: which characters separate path elements, and
// cleaning, joining and splitting paths without asking the file system.
#include <initializer_list>
#include <string>
#include <string_view>

namespace lumoset::platform {

// Whether c separates path elements: '/' on POSIX systems ('\\' as well on Windows).
bool isSeparator(char c);

// Whether a name (no separators in it) can name a file or directory for every program of the
// system, not only for calls that take it as written. Always on POSIX systems. On Windows not
// a name with a character below U+0020 or one of < > : " | ? *, one that ends in a dot or a
// blank (dropped by the system's own path handling), or a device name (CON, PRN, AUX, NUL,
// COM0-COM9, LPT0-LPT9, CONIN$, CONOUT$, alone or before an extension, in any case).
bool isPortableElement(std::string_view name);

// Whether a path is absolute: it begins with '/' on POSIX systems; on Windows with a drive
// and a separator ("C:\\") or a share ("\\\\server\\share").
bool isAbsolute(std::string_view path);

// Cleans a path lexically: repeated separators collapse, "." elements go, ".." removes the
// element before it (and stays at the start of a relative path; goes at the root). The empty
// path is ".".
std::string cleanPath(std::string_view path);

// Joins the elements with one separator, ignoring empty ones, and cleans the result; "" when
// every element is empty.
std::string joinPath(std::initializer_list<std::string_view> elements);

// Everything before the path's last element, cleaned: "." when there is none, the root for
// an element in the root.
std::string directoryPart(std::string_view path);

// The last element of a path, trailing separators ignored; the root alone for the root, and
// "" for the empty path.
std::string lastElement(std::string_view path);

}  // namespace lumoset::platform
