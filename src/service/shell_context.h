#pragma once
// What the services need of the window shell: a logger, the native open-file dialog, events
// sent to the page, and work repeated in the background while the window lives.
// The shell hands its context to the services once, through the start-up hook; the services
// keep it opaque and pass it with every log line and dialog request.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumoset {

enum class LogLevel { Trace = 1, Debug = 2, Info = 3, Warning = 4, Error = 5 };

// One filter of the open-file dialog: the name it is shown by and the files it shows. A
// Program filter shows the programs of the system the window runs on, which each window
// implementation knows how to pick out; a Pattern filter shows the files that match one of
// its ';'-separated shell patterns ("*.json;*.txt").
struct FileFilter {
  enum class Kind { Pattern, Program };
  std::string displayName;
  Kind kind = Kind::Pattern;
  std::string pattern;  // Pattern filters only

  static FileFilter programs(std::string displayName) { return {std::move(displayName), Kind::Program, ""}; }
};

struct OpenDialogRequest {
  std::string defaultDirectory;  // "" or a directory that must exist
  std::string defaultFilename;   // "" for none
  std::string title;             // "" for the system's own title
  std::vector<FileFilter> filters;
  // A save dialog: the user names a file to write (defaultFilename suggested), and is asked
  // before one already there is chosen.
  bool save = false;
};

struct DialogResult {
  bool ok = false;
  std::string path;   // the chosen file's full path when ok
  std::string error;  // why no file was chosen when not ok
};

class Shell {
 public:
  virtual ~Shell() = default;
  // One whole line at the level; the shell decides whether its level lets it through.
  virtual void log(LogLevel level, std::string_view message) = 0;
  // Shows the dialog modal to the window and waits until it closes. The request has already
  // been checked and its default directory made absolute.
  virtual DialogResult openFileDialog(const OpenDialogRequest& request) = 0;
  // Sends the page an event with its data (a JSON text), after every answer queued before
  // it; dropped once the window has gone.
  virtual void emit(std::string_view event, std::string_view data) = 0;
  // Runs job on a thread of the shell's own, every interval (the first time one interval from
  // now), until the window has gone; a job running then is waited for.
  virtual void repeat(std::chrono::milliseconds interval, std::function<void()> job) = 0;
  // Closes the window the services answer (a window opened for one task, such as choosing
  // where a link opens) soon after; nothing where there is no window.
  virtual void closeWindow() {}
};

// The opaque shell context the services hold; none until the start-up hook has run.
using Context = Shell*;

// Called without a context these print "cannot call '<name>': ..." to standard error and end
// the process with status 1.
void LogInfo(Context ctx, std::string_view message);
void LogError(Context ctx, std::string_view message);
void Emit(Context ctx, std::string_view event, std::string_view data);
void Repeat(Context ctx, std::chrono::milliseconds interval, std::function<void()> job);
void CloseWindow(Context ctx);

// Fails with "default directory '<dir>' does not exist" (no dialog shown) when the request's
// default directory is not empty and not an existing directory; otherwise makes it absolute
// and asks the shell.
DialogResult OpenFileDialog(Context ctx, OpenDialogRequest request);

}  // namespace lumoset
