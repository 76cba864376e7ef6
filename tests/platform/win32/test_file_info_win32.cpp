// Windows: the facts about files that tell whether a browser runs. A file held open the way
// Chromium and Firefox hold their profile's lock is held while its holder runs and gone once
// the holder is killed; a free file, a read-only one, a directory and a missing one are not
// held, and looking never writes. One file under several spellings is one file; sizes; what
// is no symbolic link.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/errors.h"
#include "platform/file_info.h"
#include "platform/windows_command_line.h"
#include "support/sandbox.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::SandboxTest;
using testsupport::u8path;
using testsupport::u8string;

// The helper program (support/file_holder.cpp) holding one file as a browser does, killed when
// this goes. Its first line of output says whether it holds the file.
class FileHolder {
 public:
  FileHolder(const std::string& kind, const fs::path& file) {
    const fs::path program = testsupport::besideThisProgram(LUMOSET_FILE_HOLDER);
    std::wstring commandLine = u8path(platform::joinWindowsCommandLine(u8string(program), {kind, u8string(file)}));

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&output_, &writeEnd, &inherit, 0)) return;
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION started{};
    const BOOL ok = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                     &startup, &started);
    ::CloseHandle(writeEnd);
    if (!ok) return;
    ::CloseHandle(started.hThread);
    process_ = started.hProcess;
    char c = 0;
    DWORD got = 0;
    while (c != '\n' && ::ReadFile(output_, &c, 1, &got, nullptr) && got == 1) line_.push_back(c);
  }
  ~FileHolder() {
    kill();
    if (output_ != nullptr) ::CloseHandle(output_);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  const std::string& firstLine() const { return line_; }

  // Ends it as a crash would; true once it has ended.
  bool kill() {
    if (process_ == nullptr) return true;
    ::TerminateProcess(process_, 9);
    const bool ended = ::WaitForSingleObject(process_, 60000) == WAIT_OBJECT_0;
    ::CloseHandle(process_);
    process_ = nullptr;
    return ended;
  }

 private:
  HANDLE process_ = nullptr;
  HANDLE output_ = nullptr;
  std::string line_;
};

// The file's last write, to show that looking at a file never writes it.
FILETIME lastWrite(const fs::path& file) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data);
  return data.ftLastWriteTime;
}
bool operator==(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

using FileHeldOpen = SandboxTest;

TEST_F(FileHeldOpen, ALockFileIsHeldWhileItsBrowserRunsAndGoneOnceItIsKilled) {
  struct Case {
    const char* kind;
    const char* lockName;
    bool existedBefore;  // Firefox opens a parent.lock left by an earlier run
  } cases[] = {{"chromium", "lockfile", false}, {"firefox", "parent.lock", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const fs::path lock = root() / c.kind / c.lockName;
    fs::create_directories(lock.parent_path());
    if (c.existedBefore) testsupport::writeText(lock, "");
    FileHolder holder(c.kind, lock);
    ASSERT_EQ(holder.firstLine(), "held\n");

    EXPECT_TRUE(platform::fileHeldOpen(u8string(lock)));
    // However the path is spelled.
    EXPECT_TRUE(platform::fileHeldOpen(lock.generic_string()));

    ASSERT_TRUE(holder.kill());
    // The system deletes the file as the holder's handle goes; Wine's server may take a moment
    // after the process has ended.
    for (int i = 0; i < 100 && fs::exists(lock); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(fs::exists(lock));
    EXPECT_FALSE(platform::fileHeldOpen(u8string(lock)));
  }
}

TEST_F(FileHeldOpen, AFileNobodyHoldsIsNotHeldAndIsLeftAsItWas) {
  const fs::path plain = root() / "plain";
  testsupport::writeText(plain, "content");
  const fs::path readOnly = root() / "read-only";
  testsupport::writeText(readOnly, "kept");
  ASSERT_TRUE(::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  const fs::path shared = root() / "shared";
  testsupport::writeText(shared, "shared");
  // Open here, but sharing everything, as the program's own reads do.
  const HANDLE sharing =
      ::CreateFileW(shared.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(sharing, INVALID_HANDLE_VALUE);

  for (const fs::path& file : {plain, readOnly, shared}) {
    SCOPED_TRACE(u8string(file));
    const FILETIME before = lastWrite(file);
    const std::string content = testsupport::readText(file);
    EXPECT_FALSE(platform::fileHeldOpen(u8string(file)));
    EXPECT_EQ(testsupport::readText(file), content);
    EXPECT_TRUE(lastWrite(file) == before);
  }
  ::CloseHandle(sharing);
  EXPECT_FALSE(platform::fileHeldOpen(u8string(root() / "missing")));
  EXPECT_FALSE(platform::fileHeldOpen(u8string(root() / "missing" / "below")));
  EXPECT_FALSE(platform::fileHeldOpen(u8string(root())));
  ::SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FileHeldOpen, AFileWhoseDeletionIsPendingIsHeldUntilItsLastHandleGoes) {
  const fs::path lock = root() / "lockfile";
  const HANDLE open =
      ::CreateFileW(lock.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(open, INVALID_HANDLE_VALUE);
  FILE_DISPOSITION_INFO disposition{TRUE};
  ASSERT_TRUE(::SetFileInformationByHandle(open, FileDispositionInfo, &disposition, sizeof disposition));
  // The name stays until the last handle goes, and Windows refuses every open meanwhile.
  const HANDLE again = ::CreateFileW(lock.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
  if (again != INVALID_HANDLE_VALUE) {
    ::CloseHandle(again);
    ::CloseHandle(open);
    GTEST_SKIP() << "this system opens a file whose deletion is pending like any other (Wine)";
  }
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(platform::fileHeldOpen(u8string(lock)));
  ::CloseHandle(open);
  EXPECT_FALSE(fs::exists(lock));
  EXPECT_FALSE(platform::fileHeldOpen(u8string(lock)));
}

using SameFile = SandboxTest;

TEST_F(SameFile, FollowsOneFileThroughEverySpellingOfItsPath) {
  const fs::path file = work() / "Profile" / "Data.txt";
  testsupport::writeText(file, "one");
  testsupport::writeText(work() / "Profile" / "Other.txt", "one");
  const std::string path = u8string(file);

  struct Case {
    std::string other;
    bool same;
  } cases[] = {
      {path, true},
      {u8string(work() / "PROFILE" / "data.TXT"), true},  // names are compared without case
      {file.generic_string(), true},                      // "/" for "\"
      {"Profile\\Data.txt", true},                        // relative to the working directory
      {".\\Profile\\..\\Profile\\Data.txt", true},
      {"\\\\?\\" + path, true},
      {u8string(work() / "Profile" / "Other.txt"), false},  // another file with the same content
      {u8string(work() / "Profile"), false},
      {u8string(work() / "Profile" / "missing.txt"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other);
    EXPECT_EQ(platform::sameFile(path, c.other), c.same);
    EXPECT_EQ(platform::sameFile(c.other, path), c.same);
  }
  EXPECT_TRUE(platform::sameFile(u8string(work()), u8string(work()) + "\\")) << "a directory with a trailing separator";
  EXPECT_FALSE(platform::sameFile(u8string(work() / "missing"), u8string(work() / "missing")));
}

using FileSize = SandboxTest;

TEST_F(FileSize, ReadsTheWholeSizeAndNamesTheStepThatFailed) {
  struct Case {
    const char* name;
    std::uint64_t size;
  } cases[] = {{"empty", 0}, {"small", 5}, {"large", 70000}, {"beyond 4 GiB", (5ull << 30) + 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = root() / c.name;
    const HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    // Sparse, so the large one takes no room on the disk.
    DWORD ignored = 0;
    ::DeviceIoControl(handle, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(c.size);
    const bool sized = ::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && ::SetEndOfFile(handle);
    ::CloseHandle(handle);
    ASSERT_TRUE(sized);
    const Result<std::uint64_t> size = platform::fileSize(u8string(file));
    ASSERT_TRUE(size.ok()) << size.error().text;
    EXPECT_EQ(*size, c.size);
  }

  const std::string missing = u8string(root() / "missing");
  const Result<std::uint64_t> size = platform::fileSize(missing);
  ASSERT_FALSE(size.ok());
  EXPECT_EQ(size.error().op, "stat");
  EXPECT_EQ(size.error().path, missing);
  EXPECT_EQ(size.error().err, ENOENT);
  EXPECT_EQ(size.error().text.rfind("stat " + missing + ": ", 0), 0u) << size.error().text;
}

using ReadSymlink = SandboxTest;

TEST_F(ReadSymlink, ReadsOnlySymbolicLinks) {
  const fs::path file = root() / "file";
  testsupport::writeText(file, "x");
  struct Case {
    fs::path path;
    int err;
  } cases[] = {{file, EINVAL}, {root(), EINVAL}, {root() / "missing", ENOENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8string(c.path));
    const Result<std::string> target = platform::readSymlink(u8string(c.path));
    ASSERT_FALSE(target.ok());
    EXPECT_EQ(target.error().op, "readlink");
    EXPECT_EQ(target.error().path, u8string(c.path));
    EXPECT_EQ(target.error().err, c.err);
  }

  // A link, where this system lets a user make one (developer mode, or the right to).
  const fs::path link = root() / "link";
  const std::wstring written = L"C:\\Program Files\\target";
  ::CreateSymbolicLinkW(link.c_str(), written.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "this system made no symbolic link (Wine makes none)";
  }
  const Result<std::string> target = platform::readSymlink(u8string(link));
  ASSERT_TRUE(target.ok()) << target.error().text;
  EXPECT_EQ(*target, "C:\\Program Files\\target");
}

}  // namespace
}  // namespace lumoset
