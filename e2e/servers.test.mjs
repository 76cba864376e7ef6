// The tests' own servers live through clients that reset their connections, as browsers do:
// such a reset ends that connection, not the test process that runs the server.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { connect } from 'node:net';
import { describe, test } from 'node:test';
import { startProxy } from './lib/servers.mjs';

describe("the tests' own servers", () => {
  test('the proxy answers on after a client has reset the tunnel it refused', async () => {
    const proxy = await startProxy();
    try {
      const socket = connect(Number(new URL(proxy.url).port), '127.0.0.1');
      socket.on('error', () => {});
      await once(socket, 'connect');
      socket.write('CONNECT lumoset-tunnel.invalid:443 HTTP/1.1\r\nHost: lumoset-tunnel.invalid:443\r\n\r\n');
      const [answer] = await once(socket, 'data');
      assert.match(answer.toString('latin1'), /^HTTP\/1\.1 403 /);
      // The proxy's end of the tunnel still reads when the reset comes.
      socket.resetAndDestroy();
      await once(socket, 'close');
      const page = await fetch(`${proxy.url}/after-the-reset`);
      assert.equal(page.status, 200);
      assert.match(await page.text(), /through the proxy/);
      assert.deepEqual(proxy.requests, ['CONNECT lumoset-tunnel.invalid:443', '/after-the-reset']);
    } finally {
      await proxy.close();
    }
  });
});
