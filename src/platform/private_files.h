#pragma once
// What is this user's alone: profiles, archives and the temporaries beside them. Directories
// are made 0700 and files 0600 (on Windows, where modes do not exist, a file or directory
// takes the access of the folder it is made in, the user's own); a temporary's name cannot be
// foreseen by anyone else, it is created exclusively and never through a link; a finished file
// replaces only what this user made; and what a killed run left is known by its name and
// removed by the next run of the same kind.
//
// A failed step gives an Error whose op is the step ("open", "mkdir", "chmod", "rename"),
// whose path is the path it was given and whose text is "<op> <path>: <reason>".
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// "<path>.<what>-<pid>-<n>": the pid of this process, by which a later run tells a killed
// run's leftovers, and n a 64-bit number from the system's random source, so that no one else
// can know the name before it is made.
std::string temporaryName(const std::string& path, std::string_view what);

// Creates an empty file at path, for this user alone (0600). Exclusive: fails with EEXIST when
// anything is at path, a symbolic link included, which is never followed.
Result<void> createPrivateFile(const std::string& path);

// Creates the last element of path as a directory for this user alone (0700). Fails when
// anything is at the path already.
Result<void> makePrivateDirectory(const std::string& path);

// Closes the directory at path to other users (0700, whatever it had), so that a profile made
// before profiles were private becomes so when it is next used. A symbolic link at path is
// never followed (fails with ELOOP or ENOTDIR); a directory already closed is left as it is.
// Nothing on Windows.
Result<void> closeToOthers(const std::string& path);

// Renames the finished temporary to path, replacing only what this user made there: refused
// with EEXIST when path is a symbolic link or not a regular file, or, in a directory that
// other users may write (the sticky /tmp as much as a directory open to all), a file of
// another user. Where nothing was at path, nothing that appears there meanwhile is replaced.
Result<void> replaceWithTemporary(const std::string& temporary, const std::string& path);

// The pid of the process that made the entry `name` as a temporary of this kind:
// "<stem><mark><pid>-<n>", which may go on with ".partial-<pid>-<n>" any number of times (a
// temporary of the temporary), <pid> and <n> decimal digits; an empty stem stands for any.
// nullopt for every other name.
std::optional<long> leftoverMaker(std::string_view name, std::string_view stem, std::string_view mark);

// Removes from dir what killed runs left: each entry that leftoverMaker names the maker of,
// whose maker no longer runs and which this user owns (a directory with what it holds, links
// never followed). An entry of a running process, or of a pid taken since, stays.
void removeAbandoned(const std::string& dir, std::string_view stem, std::string_view mark);

}  // namespace lumoset::platform
