#pragma once
// The file primitives the configuration store needs: read a whole file, create an empty one,
// replace a file's content without ever leaving it half-written, and a lock that serialises
// each read-change-write of a file across threads and processes.
#include <string>
#include <string_view>

namespace lumoset::platform {

// Outcome of a file step. When not ok: err is the system error number, op the step that
// failed ("stat", "open", "read", "write", "rename", "lock") and error a readable text
// "<op> <path>: <reason>".
struct FileResult {
  bool ok = true;
  int err = 0;
  std::string op;
  std::string path;
  std::string error;
};

// True when err says that the path does not exist.
bool isNotFound(int err);

// The status of a path (symbolic links followed); ok when it exists.
FileResult statPath(const std::string& path);

// Reads the whole content of a file.
FileResult readFile(const std::string& path, std::string& content);

// An open file, closed when the object goes.
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  OpenFile(OpenFile&& other) noexcept;
  OpenFile& operator=(OpenFile&& other) noexcept;
  ~OpenFile();

  bool isOpen() const { return handle_ >= 0; }
  void close();

 private:
  friend FileResult createEmptyFile(const std::string& path, OpenFile& file);
  long handle_ = -1;
};

// Creates the file, or truncates it when it exists, for reading and writing with permission
// bits 0666 (before the umask), and keeps it open in `file`.
FileResult createEmptyFile(const std::string& path, OpenFile& file);

// Replaces the file's whole content: the bytes go to a temporary file in the same directory,
// which is flushed to disk and renamed over the file, so a reader sees either the old or the
// new content. A new file gets permission bits 0666 (before the umask); an existing one keeps
// its bits. A file whose bits grant no write permission to anyone is read-only and the
// replacement fails with EACCES, whoever runs the program. The caller holds the file's change
// lock (lockForChange): the temporary file's name is the same for every writer of the file.
FileResult replaceFile(const std::string& path, std::string_view bytes);

// An exclusive lock on the directory that holds a file. Taken around every read-change-write
// of the file; the directory stays the same object when the file is renamed over, so every
// writer, in this process or another, locks the same thing. Released when the object goes.
class ChangeLock {
 public:
  ChangeLock() = default;
  ChangeLock(const ChangeLock&) = delete;
  ChangeLock& operator=(const ChangeLock&) = delete;
  ChangeLock(ChangeLock&& other) noexcept;
  ChangeLock& operator=(ChangeLock&& other) noexcept;
  ~ChangeLock();

  bool held() const { return handle_ >= 0; }

 private:
  friend FileResult lockForChange(const std::string& filePath, ChangeLock& lock);
  long handle_ = -1;
};

// Waits for and takes the lock of the directory holding filePath.
FileResult lockForChange(const std::string& filePath, ChangeLock& lock);

}  // namespace lumoset::platform
