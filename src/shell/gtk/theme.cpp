#include "shell/gtk/theme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

namespace lumoset::shell::gtk {
namespace {

constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
void apply(GVariant* value) {
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  if (!value) return;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    gboolean dark = g_variant_get_uint32(value) == 1;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }
  g_variant_unref(value);
}

void onSignal(GDBusProxy*, gchar*, gchar* signal, GVariant* parameters, gpointer) {
  if (g_strcmp0(signal, "SettingChanged") != 0) return;
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(parameters, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, kNamespace) == 0 && g_strcmp0(key, kKey) == 0) {
    apply(value);
  } else if (value) {
    g_variant_unref(value);
  }
}

void onRead(GObject* source, GAsyncResult* res, gpointer) {
  GVariant* reply = g_dbus_proxy_call_finish(G_DBUS_PROXY(source), res, nullptr);
  if (!reply) return;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  apply(value);
}

void onProxy(GObject*, GAsyncResult* res, gpointer) {
  GDBusProxy* proxy = g_dbus_proxy_new_for_bus_finish(res, nullptr);
  if (!proxy) return;
  // The proxy lives as long as the program, so changes keep coming.
  g_signal_connect(proxy, "g-signal", G_CALLBACK(onSignal), nullptr);
  g_dbus_proxy_call(proxy, "Read", g_variant_new("(ss)", kNamespace, kKey), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr,
                    onRead, nullptr);
}

// Only an existing session bus is used: connecting without one would start a bus of its own.
bool sessionBusExists() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::string bus = std::string(runtime) + "/bus";
  return g_file_test(bus.c_str(), G_FILE_TEST_EXISTS);
}

}  // namespace

void followColourScheme() {
  if (!sessionBusExists()) return;
  g_dbus_proxy_new_for_bus(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_LOAD_PROPERTIES, nullptr,
                           "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                           "org.freedesktop.portal.Settings", nullptr, onProxy, nullptr);
}

}  // namespace lumoset::shell::gtk
