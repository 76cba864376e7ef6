#pragma once
// The file primitives the configuration store and the operations need: whether anything is at
// a path, a path's status, reading a whole file, creating an empty one, replacing a file's
// content without ever leaving it half-written, a lock that serialises each
// read-change-write of a file across threads and processes, and writing whole texts to the
// standard streams.
//
// A failed step gives an Error whose op is the step ("stat", "open", "read", "write",
// "rename", "lock"), whose path is the path it was given and whose text is
// "<op> <path>: <reason>".
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace lumoset::platform {

// Whether anything is at the path, a dangling symbolic link included: the last element is
// looked at itself, not followed.
bool exists(const std::string& path);

// The status of a path (symbolic links followed); ok when it exists.
Result<void> statPath(const std::string& path);

// The whole content of a file.
Result<std::string> readFile(const std::string& path);

// An open file, closed when the object goes.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  ~OpenFile();

 private:
  friend Result<OpenFile> createEmptyFile(const std::string& path);
  void close();
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
};

// Removes the file (a symbolic link itself, never what it leads to); a file that is not there
// is no failure. Fails with "remove".
Result<void> removeFile(const std::string& path);

// Creates the file, or truncates it when it exists, for reading and writing with permission
// bits 0666 (before the umask), and keeps it open.
Result<OpenFile> createEmptyFile(const std::string& path);

// Replaces the file's whole content: the bytes go to a temporary file in the same directory,
// which is flushed to disk and renamed over the file, so a reader sees either the old or the
// new content. A new file gets permission bits 0666 (before the umask); an existing one keeps
// its bits. A file whose bits grant no write permission to anyone is read-only and the
// replacement fails with EACCES, whoever runs the program. The caller holds the file's change
// lock (lockForChange): the temporary file's name is the same for every writer of the file.
Result<void> replaceFile(const std::string& path, std::string_view bytes);

// An exclusive lock on the directory that holds a file. Taken around every read-change-write
// of the file; the directory stays the same object when the file is renamed over, so every
// writer, in this process or another, locks the same thing. Released when the object goes,
// on the thread that took it. (On Windows the lock is a named mutex derived from the
// directory's final path, since a directory cannot be locked there.)
class ChangeLock {
 public:
  ChangeLock() = default;
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;
  ChangeLock(ChangeLock&& other) noexcept;
  ChangeLock& operator=(ChangeLock&& other) noexcept;
  ~ChangeLock();

 private:
  friend Result<ChangeLock> lockForChange(const std::string& filePath);
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
};

// Waits for and takes the lock of the directory holding filePath.
Result<ChangeLock> lockForChange(const std::string& filePath);

enum class StandardStream { Output, Error };

// Writes all of bytes to the standard stream, going on after short and interrupted writes;
// false when a write fails.
bool writeAll(StandardStream stream, std::string_view bytes);

// Whether the standard stream leads to a terminal (a console on Windows), where a line that
// rewrites itself can show progress.
bool isTerminal(StandardStream stream);

}  // namespace lumoset::platform
