#pragma once
// One window per working directory. The first copy of the program started in a directory
// holds a claim on it; a later copy of the same user started there hands its request to the
// holder (which brings its window forward) and ends, instead of opening a second window.
//
// The claim is a listening socket whose file lies in the user's own runtime directory (the
// desktop session's XDG_RUNTIME_DIR, or a directory of the user's alone under /tmp), named
// after a hash of the directory's path: another user can neither take the name first nor
// reach it. A file left by a holder that was killed is taken over by the next copy. The
// holder checks the full path and the caller's user before it answers, and reads the
// requests of many callers at once, each within a time limit, so that a caller that says
// nothing holds up no other (linux/single_instance_linux.cpp).
//
// On Windows the claim is a named mutex owned by the holder and a message-only window that
// answers later copies, both named after a hash of the directory's final path in the
// session's namespace (win32/single_instance_win32.cpp); a later copy lets the holder take
// the foreground before it asks. A link's answer comes back through a named pipe the requester
// makes for it; each side checks that the other runs as its user in its session, and the
// requester that the pipe's writer is the holder's process.
#include <functional>
#include <memory>
#include <string>

namespace lumoset::platform {

class DirectoryClaim {
 public:
  enum class State {
    Held,       // this process is the directory's one copy
    Forwarded,  // the holder took the request; this process should end
    Unclaimed,  // neither: run without the guarantee (see note())
  };

  // Claims `directory` (an absolute path, as getcwd gives it). When another copy holds it,
  // asks that copy to bring its window forward, passing `startupId` (the desktop's
  // startup-notification id of this start, or empty). A holder that is ending is waited for,
  // and the claim tried again; in all, this takes at most about timeoutMs.
  static std::unique_ptr<DirectoryClaim> claim(const std::string& directory, const std::string& startupId,
                                               int timeoutMs = 5000);

  ~DirectoryClaim();
  DirectoryClaim(const DirectoryClaim&) = delete;
  DirectoryClaim& operator=(const DirectoryClaim&) = delete;

  State state() const { return state_; }
  // Why the claim is Unclaimed; empty otherwise.
  const std::string& note() const { return note_; }

  // What the holder does with the requests of later copies.
  struct Handlers {
    // Brings the window forward, with the requester's startup id. Answers whether the window
    // is there: true, and the later copy ends; false when this copy is ending, and the later
    // copy waits for the claim to be free.
    std::function<bool(const std::string& startupId)> onPresent;
    // Offers the link for the user to choose where it opens, with the requester's startup
    // id; reply is called once, from any thread, with whether it was opened. Answers false
    // when this copy is ending (reply is then never called).
    std::function<bool(const std::string& url, const std::string& startupId, std::function<void(bool opened)> reply)>
        onOpen;
  };

  // Held only: answers later copies from now on, on a thread of its own that lives until the
  // process ends. Each request from the same user for the same directory calls a handler, on
  // that thread.
  void serve(Handlers handlers);
  // The same where links are not taken.
  void serve(std::function<bool(const std::string& startupId)> onPresent) { serve(Handlers{std::move(onPresent), {}}); }

  // How a link handed to the copy holding a directory ended.
  enum class LinkOutcome {
    Opened,    // the user chose where, and it opened
    Declined,  // the user closed the choice: nothing opened
    NoHolder,  // no copy holds the directory (or it is ending): show the choice here
    Failed,    // the holder did not answer as it should (see note)
  };
  struct HandOver {
    LinkOutcome outcome;
    std::string note;
  };

  // Hands url to the copy holding `directory`, for its user to choose where it opens, and
  // waits (as long as the user takes) for the outcome; a holder that does not take the link
  // within a few seconds has Failed. Does not claim the directory.
  static HandOver handOverLink(const std::string& directory, const std::string& startupId, const std::string& url);

  // The path of this user's claim on a directory: a socket file in the user's own runtime
  // directory, made where needed; empty where the user has none (Linux; tests, diagnostics).
  static std::string socketPath(const std::string& directory);

 private:
  struct Listener;
  DirectoryClaim(State state, std::string note) : state_(state), note_(std::move(note)) {}

  State state_;
  std::string note_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace lumoset::platform
