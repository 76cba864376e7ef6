#pragma once
// A shared workspace's part of its instances' lifecycle, the parts sharing_hooks.h adds to the
// instances' hooks; for a workspace that is not linked each does nothing. A start first takes
// the instance's lease and brings the server's newer profile down; once the browser runs a
// supervisor process of Lumoset's own holds the lease, sends the profile back when the browser
// ends and lets the lease go. Adding, renaming and deleting an instance do the same on the
// server, and are refused, with nothing changed here, when the server refuses them or another
// machine holds the instance.
#include <optional>
#include <string>

#include "instances/hooks.h"
#include "service/failure.h"
#include "service/session.h"
#include "service/targets.h"

namespace lumoset {

// The server's part of adding an instance: its folder made there, refused (RemoteNameExists)
// where the server has one of that name.
Outcome<void> sharedAdd(Session& session, const InstanceTarget& target);
// A rename moves the server's folder only (it runs under the settings' change lock); once the
// rename is whole, followSharedRename moves the instance's sync state to the new name.
Outcome<void> sharedRename(Session& session, const InstanceTarget& target, const std::string& newName);
void followSharedRename(Session& session, const InstanceTarget& target, const std::string& newName);
// The server's folder of the instance moved to the server's trash, and its sync state dropped.
Outcome<void> sharedDelete(Session& session, const InstanceTarget& target);

// Takes the lease and brings the server's profile down where it is newer than the one here
// (or there is none here); refused, naming the holder, when another machine holds it. What it
// answers hands the lease to the supervisor of the browser started (pid), or lets it go when the
// start failed (pid 0).
Outcome<InstanceHooks::AfterLaunch> sharedStart(Session& session, const InstanceTarget& target);

// The version the server's profile was last written by, where that profile is newer than the
// one here: what a start is about to bring down.
std::optional<std::string> sharedProfileVersion(Session& session, const InstanceTarget& target);

// Whether the instance is one of the shared workspace's on the server that this machine has no
// copy of yet: its first start brings it down.
bool onServerOnly(Session& session, const InstanceTarget& target);

// The supervisor of a shared instance whose browser (pid) was just started here: renews the
// lease while the browser runs, then sends the profile back (again and again, waiting longer
// each time, while the server fails), and lets the lease go. Answers the process's exit status.
int superviseSharedInstance(Session& session, const std::string& name, int browserPid);

// The command the supervisor runs as: `<program> sync-supervise --workspace W NAME PID`.
inline constexpr char kSuperviseCommand[] = "sync-supervise";

}  // namespace lumoset
