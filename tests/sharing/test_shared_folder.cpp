// The shared folder's seam refuses what no kind of server may be asked: a name that is not one
// element of the folder, a lease without a token. Each is refused by its kind before a request
// goes out, and the server's folder stays as it was; the same folder then does the step for a
// name it takes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "service/targets.h"
#include "sharing/remote_account.h"
#include "support/shared_workspace.h"

namespace lumoset {
namespace {

namespace fs = std::filesystem;

class SharedFolderSeam : public testsupport::SharedWorkspaceTest {};

TEST_F(SharedFolderSeam, NamesAndLeasesNoServerMayBeAskedForAreRefusedBeforeARequest) {
  ASSERT_TRUE(home.AddInstance("a").IsSuccess());
  const Outcome<WorkspaceTarget> target = currentTarget(home, Presence::Required);
  ASSERT_TRUE(target);
  Outcome<std::optional<RemoteSession>> session = remoteSession(home.ctx, *target);
  ASSERT_TRUE(session && *session);
  SharedFolder& folder = *(*session)->folder;
  const auto kindOf = [](const auto& result) {
    return result ? std::optional<SharedFailure>() : std::optional<SharedFailure>(result.error().kind);
  };
  struct Case {
    const char* what;
    std::function<std::optional<SharedFailure>()> step;
    SharedFailure refused;
  };
  const Lease unheld{"a", ""};
  const Lease ofAPath{"a/b", "token"};
  const std::string archive = (workspace() / "a").string();
  const Case cases[] = {
      {"a folder made up a level", [&] { return kindOf(folder.makeInstance("..")); }, SharedFailure::BadName},
      {"a folder made below another", [&] { return kindOf(folder.makeInstance("a/b")); }, SharedFailure::BadName},
      {"an empty name looked for", [&] { return kindOf(folder.findInstance("")); }, SharedFailure::BadName},
      {"a rename out of the folder", [&] { return kindOf(folder.renameInstance("a", "../b")); },
       SharedFailure::BadName},
      {"a record read from outside", [&] { return kindOf(folder.readRecord("../../etc")); }, SharedFailure::BadName},
      {"an instance trashed by a path", [&] { return kindOf(folder.trashInstance("a/..")); }, SharedFailure::BadName},
      {"a lease taken on the folder", [&] { return kindOf(folder.takeLease(".", {}, 60)); }, SharedFailure::BadName},
      {"a lease without a token let go", [&] { return kindOf(folder.releaseLease(unheld)); }, SharedFailure::LeaseLost},
      {"a lease without a token renewed", [&] { return kindOf(folder.renewLease(unheld, 60)); },
       SharedFailure::LeaseLost},
      {"a record under a lease of a path", [&] { return kindOf(folder.writeRecord(ofAPath, {})); },
       SharedFailure::BadName},
      {"an archive under no lease", [&] { return kindOf(folder.replaceArchive(unheld, archive, std::nullopt)); },
       SharedFailure::LeaseLost},
  };
  const std::size_t requests = proxy.seen().size();
  const std::string before = treeOf(onServer());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.step(), c.refused);
    EXPECT_EQ(proxy.seen().size(), requests);
    EXPECT_EQ(treeOf(onServer()), before);
  }
  // The same steps go to the server for a name it takes.
  EXPECT_EQ(kindOf(folder.makeInstance("b")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(onServer("b")));
  EXPECT_EQ(kindOf(folder.renameInstance("b", "c")), std::nullopt);
  EXPECT_TRUE(fs::is_directory(onServer("c")));
  EXPECT_GT(proxy.seen().size(), requests);
}

}  // namespace
}  // namespace lumoset
