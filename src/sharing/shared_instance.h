#pragma once
// A shared workspace's part of its instances' lifecycle; for a workspace that is not linked
// each does nothing. A start first takes the instance's lease and brings the server's newer
// profile down; once the browser runs a supervisor process of Lumoset's own holds the lease,
// sends the profile back when the browser ends and lets the lease go. Adding, renaming and
// deleting an instance do the same on the server, and are refused, with nothing changed here,
// when the server refuses them or another machine holds the instance.
#include <optional>
#include <string>

#include "base/result.h"
#include "service/dto.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {

// What a start of a shared instance holds once prepared.
struct SharedStart {
  bool leased = false;  // the lease was taken here, its token in sync.json
};

// Takes the lease and brings the server's profile down where it is newer than the one here
// (or there is none here). The refusal's answer when another machine holds it, naming it.
Result<SharedStart, Dto> prepareSharedStart(Session& home, const InstanceTarget& target);
// Hands the lease to the supervisor of the browser started (pid), or lets it go when the start
// failed (pid 0).
void finishSharedStart(Session& home, const InstanceTarget& target, const SharedStart& start, int pid);

// The version the server's profile was last written by, where that profile is newer than the
// one here: what a start is about to bring down.
std::optional<std::string> sharedProfileVersion(Session& home, const InstanceTarget& target);

// Whether the instance is one of the shared workspace's on the server that this machine has no
// copy of yet: its first start brings it down.
bool onServerOnly(Context ctx, const InstanceTarget& target);

// The server's part of adding, renaming and deleting: the refusal's answer, or nullopt to go on.
std::optional<Dto> sharedAdd(Session& home, const InstanceTarget& target);
// A rename moves the server's folder only (it runs under the settings' change lock); once the
// rename is whole, followSharedRename moves the instance's sync state to the new name.
std::optional<Dto> sharedRename(Session& home, const InstanceTarget& target, const std::string& newName);
void followSharedRename(Session& home, const InstanceTarget& target, const std::string& newName);
std::optional<Dto> sharedDelete(Session& home, const InstanceTarget& target);

// The supervisor of a shared instance whose browser (pid) was just started here: renews the
// lease while the browser runs, then sends the profile back (again and again, waiting longer
// each time, while the server fails), and lets the lease go. Answers the process's exit status.
int superviseSharedInstance(Session& home, const std::string& name, int browserPid);

// The command the supervisor runs as: `<program> sync-supervise --workspace W NAME PID`.
inline constexpr char kSuperviseCommand[] = "sync-supervise";

}  // namespace lumoset
