// GIO's types registered ahead by the window program: in a fresh process, none of the types
// that a pool thread connecting to the session bus registered on its own (seen in the program
// under WebKitWebDriver) is there yet; after registerGioTypes every one is, GIO's private ones
// among them, and no thread has been started for it but GLib's worker (which idles in its poll,
// and which the program's signal watches start anyway: here one starts it first).
#include <glib-object.h>
#include <glib-unix.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/gtk/gio_types.h"

namespace {

std::size_t threadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

gboolean ignoreSignal(gpointer) { return G_SOURCE_CONTINUE; }

TEST(GioTypes, RegistersWhatABusConnectionRegistersWithoutAThreadOfItsOwn) {
  const std::vector<std::string> types = {
      // Public types, with type functions.
      "GUnixSocketAddress", "GInetSocketAddress", "GSocketClient", "GProxyResolver", "GSocketAddressEnumerator",
      "GProxyAddress", "GUnixConnection", "GTcpConnection", "GOutputStream", "GFileDescriptorBased",
      "GFilterInputStream", "GBufferedInputStream", "GDataInputStream", "GPollableOutputStream", "GFilterOutputStream",
      "GDataOutputStream", "GSocketControlMessage", "GUnixCredentialsMessage", "GDBusMessage",
      // GIO's private ones, reached only by using them.
      "GDBusAuth", "GDBusAuthMechanism", "GDBusAuthMechanismAnon", "GDBusAuthMechanismSha1",
      "GDBusAuthMechanismExternal", "GSocketInputStream", "GSocketOutputStream", "GSocketAddressAddressEnumerator"};
  for (const std::string& name : types) EXPECT_EQ(g_type_from_name(name.c_str()), G_TYPE_INVALID) << name;
  const guint watch = g_unix_signal_add(SIGUSR2, ignoreSignal, nullptr);
  const std::size_t threads = threadCount();

  lumoset::shell::gtk::registerGioTypes();

  for (const std::string& name : types) EXPECT_NE(g_type_from_name(name.c_str()), G_TYPE_INVALID) << name;
  EXPECT_EQ(threadCount(), threads);
  g_source_remove(watch);
}

}  // namespace
