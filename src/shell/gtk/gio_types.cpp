// The types GDBus's connection to a bus and WebKit's automation connection register on first
// use, registered ahead on one thread (see gio_types.h). Types GIO keeps private (its socket
// streams, the D-Bus authentication and its mechanisms, an address's enumerator) are reached
// by doing once here what a client does, so that they too are registered before any other
// thread can race for them.
#include "shell/gtk/gio_types.h"

#include <gio/gfiledescriptorbased.h>
#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gio/gunixcredentialsmessage.h>
#include <gio/gunixfdlist.h>
#include <gio/gunixfdmessage.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumoset::shell::gtk {
namespace {

// What a bus client does on its connection, done once over one end of a local socket pair whose
// other end is closed: the connection with its streams, and a D-Bus client's authentication,
// which fails at its first write. Their types have no public type functions.
void connectToNobody() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
  ::close(ends[1]);
  GSocket* socket = g_socket_new_from_fd(ends[0], nullptr);
  if (!socket) {
    ::close(ends[0]);
    return;
  }
  GSocketConnection* connection = g_socket_connection_factory_create_connection(socket);
  g_io_stream_get_input_stream(G_IO_STREAM(connection));
  g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GDBusConnection* bus = g_dbus_connection_new_sync(
      G_IO_STREAM(connection), nullptr, G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT, nullptr, nullptr, nullptr);
  if (bus) g_object_unref(bus);
  g_object_unref(connection);
  g_object_unref(socket);
}

// The enumeration of an address's socket addresses, which a socket client starts with.
void enumerateAnAddress() {
  GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 1);
  if (!address) return;
  GSocketAddressEnumerator* addresses = g_socket_connectable_enumerate(G_SOCKET_CONNECTABLE(address));
  g_object_unref(addresses);
  g_object_unref(address);
}

}  // namespace

void registerGioTypes() {
  // Addresses: the bus's unix: and tcp: addresses, the automation server's loopback address.
  g_type_ensure(G_TYPE_SOCKET_CONNECTABLE);
  g_type_ensure(G_TYPE_SOCKET_ADDRESS);
  g_type_ensure(G_TYPE_INET_ADDRESS);
  g_type_ensure(G_TYPE_INET_SOCKET_ADDRESS);
  g_type_ensure(G_TYPE_UNIX_SOCKET_ADDRESS);
  g_type_ensure(G_TYPE_UNIX_SOCKET_ADDRESS_TYPE);
  g_type_ensure(G_TYPE_NETWORK_ADDRESS);
  g_type_ensure(G_TYPE_NETWORK_SERVICE);
  g_type_ensure(G_TYPE_PROXY_ADDRESS);
  g_type_ensure(G_TYPE_SOCKET_ADDRESS_ENUMERATOR);
  g_type_ensure(G_TYPE_PROXY_ADDRESS_ENUMERATOR);
  g_type_ensure(G_TYPE_SOCKET_FAMILY);
  g_type_ensure(G_TYPE_SOCKET_TYPE);
  g_type_ensure(G_TYPE_SOCKET_PROTOCOL);
  // Connecting: the client, the resolvers and proxies it consults, the connections it makes.
  g_type_ensure(G_TYPE_SOCKET);
  g_type_ensure(G_TYPE_SOCKET_CLIENT);
  g_type_ensure(G_TYPE_SOCKET_CLIENT_EVENT);
  g_type_ensure(G_TYPE_SOCKET_CONNECTION);
  g_type_ensure(G_TYPE_TCP_CONNECTION);
  g_type_ensure(G_TYPE_UNIX_CONNECTION);
  g_type_ensure(G_TYPE_RESOLVER);
  g_type_ensure(G_TYPE_PROXY_RESOLVER);
  g_type_ensure(G_TYPE_PROXY);
  g_type_ensure(G_TYPE_INITABLE);
  g_type_ensure(G_TYPE_ASYNC_INITABLE);
  g_type_ensure(G_TYPE_DATAGRAM_BASED);
  // Streams and the asynchronous work around them.
  g_type_ensure(G_TYPE_CANCELLABLE);
  g_type_ensure(G_TYPE_ASYNC_RESULT);
  g_type_ensure(G_TYPE_TASK);
  g_type_ensure(G_TYPE_IO_STREAM);
  g_type_ensure(G_TYPE_INPUT_STREAM);
  g_type_ensure(G_TYPE_OUTPUT_STREAM);
  g_type_ensure(G_TYPE_POLLABLE_INPUT_STREAM);
  g_type_ensure(G_TYPE_POLLABLE_OUTPUT_STREAM);
  g_type_ensure(G_TYPE_FILE_DESCRIPTOR_BASED);
  g_type_ensure(G_TYPE_MEMORY_INPUT_STREAM);
  g_type_ensure(G_TYPE_MEMORY_OUTPUT_STREAM);
  g_type_ensure(G_TYPE_DATA_INPUT_STREAM);
  g_type_ensure(G_TYPE_DATA_OUTPUT_STREAM);
  g_type_ensure(G_TYPE_BUFFERED_INPUT_STREAM);
  // D-Bus: the connection, its authentication and messages with their credentials and files.
  g_type_ensure(G_TYPE_CREDENTIALS);
  g_type_ensure(G_TYPE_SOCKET_CONTROL_MESSAGE);
  g_type_ensure(G_TYPE_UNIX_CREDENTIALS_MESSAGE);
  g_type_ensure(G_TYPE_UNIX_FD_LIST);
  g_type_ensure(G_TYPE_UNIX_FD_MESSAGE);
  g_type_ensure(G_TYPE_DBUS_AUTH_OBSERVER);
  g_type_ensure(G_TYPE_DBUS_CONNECTION);
  g_type_ensure(G_TYPE_DBUS_CONNECTION_FLAGS);
  g_type_ensure(G_TYPE_DBUS_CAPABILITY_FLAGS);
  g_type_ensure(G_TYPE_DBUS_MESSAGE);
  g_type_ensure(G_TYPE_DBUS_MESSAGE_TYPE);
  g_type_ensure(G_TYPE_DBUS_MESSAGE_FLAGS);
  g_type_ensure(G_TYPE_DBUS_MESSAGE_HEADER_FIELD);
  g_type_ensure(G_TYPE_DBUS_METHOD_INVOCATION);
  g_type_ensure(G_TYPE_DBUS_PROXY);
  g_type_ensure(G_TYPE_DBUS_PROXY_FLAGS);
  g_type_ensure(G_TYPE_DBUS_INTERFACE);
  g_type_ensure(G_TYPE_DBUS_SIGNAL_FLAGS);
  g_type_ensure(G_TYPE_DBUS_CALL_FLAGS);
  g_type_ensure(G_TYPE_DBUS_SEND_MESSAGE_FLAGS);
  connectToNobody();
  enumerateAnAddress();
}

}  // namespace lumoset::shell::gtk
