// Servers a test runs on the loopback address for the browsers and the program it drives. A
// client may reset a connection at any time (a browser leaving a page, giving up a tunnel that
// was refused); the socket's 'error' then is no fault of the test, and unhandled it would end
// the whole test process.
import { createServer } from 'node:http';

// Lets `server` (of node:net or node:http) live through its clients' resets: every socket it
// accepts, and every request and response on it, has an 'error' handler. Answers the server.
export function survivingResets(server) {
  const ignore = () => {};
  server.on('connection', (socket) => socket.on('error', ignore));
  server.on('request', (request, response) => {
    request.on('error', ignore);
    response.on('error', ignore);
  });
  return server;
}

// A small HTTP proxy on 127.0.0.1 that answers every request itself and notes what it was
// asked; tunnels (CONNECT) are refused.
export async function startProxy() {
  const requests = [];
  const server = survivingResets(createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8', connection: 'close' });
    response.end('<!doctype html><title>through the proxy</title>');
  }));
  server.on('connect', (request, socket) => {
    requests.push(`CONNECT ${request.url}`);
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return {
    requests,
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((done) => {
      server.closeAllConnections();
      server.close(done);
    }),
  };
}
