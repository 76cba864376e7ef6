// One shared workspace on two machines: each machine a data directory of its own whose program
// runs in a UTS namespace of its own (unshare --uts, as root) under the host name machine-a or
// machine-b, both linked to one folder of a real WebDAV server (Apache's mod_dav on loopback,
// basic authentication; the password through LUMOSET_REMOTE_PASSWORD, as no secret store
// runs). Debian's browser, started on machine A with `lumoset start`, visits a page of the
// test's own HTTP server that sets cookies and a localStorage value; machine B's start is
// refused with A's name while A holds the instance; A stops, its supervisor sends the profile
// up; B starts the instance and its browser reads the cookies and the value back on the same
// origin. Along the way it records how the browser kept its secrets: Chromium's cookie
// encryption (the store it chose without a keyring) and Firefox's key4.db.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe } from 'node:test';
import { BINARY, ensureDisplay, waitUntil } from './lib/index.mjs';
import { startPageServer } from './lib/cookie_pages.mjs';
import { startDav } from './lib/dav.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesBelow, processesUsing } from './lib/processes.mjs';

const USER = 'alice';
const PASSWORD = 'shared-profiles-9c1';


const sha256 = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

// Whether a file below dir holds the text.
function holds(dir, text) {
  if (!existsSync(dir)) return false;
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .some((entry) => entry.isFile() && readFileSync(join(entry.parentPath, entry.name)).includes(text));
}

// The first bytes of each cookie's encrypted value in Chromium's cookie database, as text
// ("v10": the built-in key of the basic store; "v11": a key from the desktop's keyring), by name.
function chromiumCookieKinds(profile) {
  const ran = spawnSync('sqlite3', ['-readonly', '-json', join(profile, 'Default', 'Cookies'),
    "SELECT name, CAST(substr(encrypted_value, 1, 3) AS TEXT) AS kind, length(value) AS plain FROM cookies ORDER BY name"],
  { encoding: 'utf8' });
  assert.equal(ran.status, 0, `sqlite3: ${ran.stderr}`);
  return JSON.parse(ran.stdout || '[]');
}

const BROWSERS = [
  {
    browser: 'chromium',
    type: 'chrome',
    // Debian's chromium as the sandbox's wrapper starts it (as root without its sandbox, no
    // first-run or network chatter), but without --password-store: the store is the one the
    // browser chooses on a machine with no keyring.
    wrapper: (sandbox) => {
      const dir = join(sandbox.browsersDir, 'own-store');
      mkdirSync(dir);
      const path = join(dir, 'chromium');
      writeFileSync(path, [
        '#!/bin/sh',
        'exec /usr/bin/chromium --no-sandbox --no-first-run --no-default-browser-check --disable-gpu \\',
        '  --disable-background-networking --disable-component-update --disable-sync "$@"',
        '',
      ].join('\n'), { mode: 0o755 });
      return path;
    },
  },
  // Firefox ends at once on the stop's signal, keeping what it has written by then: its cookies
  // at once, localStorage some seconds after the change, in storage/default/<origin>/ls/.
  { browser: 'firefox-esr', type: 'firefox', wrapper: (sandbox) => sandbox.browsers['firefox-esr'], storage: 'storage/default' },
];

describe('one shared workspace on two machines', () => {
  for (const { browser, type, wrapper, storage } of BROWSERS) {
    scenario(`Debian's ${browser} on machine A, refused on B while A holds it, its cookies and localStorage on B after A stops`,
      async ({ sandbox }) => {
        if (!existsSync(`/usr/bin/${browser}`)) throw new Error(`/usr/bin/${browser} is not installed`);
        if (process.getuid() !== 0) throw new Error('a UTS namespace per machine needs root');
        const dav = await startDav({ user: USER, password: PASSWORD });
        const pages = await startPageServer();
        const token = randomBytes(8).toString('hex');
        const browserPath = wrapper(sandbox);
        const machineDir = (machine) => join(sandbox.root, machine);
        const profile = (machine) => join(machineDir(machine), 'data', 'team', 'p');
        // Each machine's workspace opens its own page on start: A the one that writes, B the
        // one that reads (the instance's own settings, which travel with it, stay empty).
        for (const [machine, page] of [['machine-a', `/write?token=${token}`], ['machine-b', '/read?who=machine-b']]) {
          const dir = join(machineDir(machine), 'data', 'team');
          mkdirSync(dir, { recursive: true });
          writeFileSync(join(dir, 'workspace.json'), JSON.stringify({ browserPath, browserType: type, workspace: 'team' }));
          writeFileSync(join(dir, 'remote.json'), JSON.stringify({ url: dav.url, user: USER }));
          writeFileSync(join(dir, 'settings.json'), JSON.stringify({ workspace: { startUrls: [`${pages.base}${page}`] } }));
          writeFileSync(join(machineDir(machine), 'conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'team' }));
        }
        const env = {
          ...sandbox.env,
          DISPLAY: await ensureDisplay(),
          LUMOSET_REMOTE_PASSWORD: PASSWORD,
          // No session bus: no secret store, and no keyring for the browser either.
          DBUS_SESSION_BUS_ADDRESS: 'disabled:',
        };
        // The program run as the machine: in its directory, under its host name, to its end.
        const lumoset = (machine, ...args) => new Promise((done, fail) => {
          const child = spawn('unshare', ['--uts', '/bin/sh', '-c', 'hostname "$0" && exec "$@"', machine, BINARY, ...args],
            { cwd: machineDir(machine), env, stdio: ['ignore', 'pipe', 'pipe'] });
          const out = [];
          const err = [];
          child.stdout.on('data', (chunk) => out.push(chunk));
          child.stderr.on('data', (chunk) => err.push(chunk));
          const timer = setTimeout(() => {
            child.kill('SIGKILL');
            fail(new Error(`${machine}: lumoset ${args.join(' ')} did not end within 60 s`));
          }, 60000);
          child.on('error', fail);
          child.on('close', (status) => {
            clearTimeout(timer);
            done({ status, stdout: Buffer.concat(out).toString('utf8'), stderr: Buffer.concat(err).toString('utf8') });
          });
        });
        const syncState = (machine) => {
          const path = join(machineDir(machine), 'data', 'team', 'sync.json');
          return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : {};
        };
        const serverRecord = () => {
          const path = join(dav.files, 'team', 'p', 'record.json');
          return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')) : undefined;
        };
        // Stopped as the user stops it; then the machine's supervisor sends the profile up and
        // lets the lease go.
        const stop = async (machine, version) => {
          assert.deepEqual(await lumoset(machine, 'stop', 'p'), { status: 0, stdout: '已停止 p\n', stderr: '' });
          await waitUntil(() => processesUsing(profile(machine)).length === 0 || undefined,
            { timeout: 15000, what: () => `no process of ${browser} left on ${machine} (${processesUsing(profile(machine))})` });
          await waitUntil(() => {
            const one = syncState(machine).instances?.p;
            return (one && !('lockToken' in one) && one.version === version) || undefined;
          }, { timeout: 30000, what: () => `${machine}'s upload of version ${version} (sync.json: ${JSON.stringify(syncState(machine))})` });
        };
        try {
          assert.deepEqual(await lumoset('machine-a', 'add', 'p'), { status: 0, stdout: '已添加 p\n', stderr: '' });
          assert.deepEqual(await lumoset('machine-a', 'start', 'p'), { status: 0, stdout: '已启动 p\n', stderr: '' });
          const written = await pages.report('write', 'source', 45000);
          assert.deepEqual([written.cookie, written.stored], [`written=${token}`, token], 'what the page read on A');
          if (storage) {
            await waitUntil(() => holds(join(profile('machine-a'), storage), token),
              { timeout: 20000, what: `${browser} to write the localStorage value` });
          }

          // B while A holds the instance: refused with A's host, user and time, nothing made here.
          const refused = await lumoset('machine-b', 'start', 'p');
          assert.equal(refused.status, 1, refused.stderr);
          assert.match(refused.stderr, /实例正在 machine-a 上使用（alice，自 \d{4}-\d\d-\d\dT[^）]+）\n$/);
          assert.deepEqual(readdirSync(join(machineDir('machine-b'), 'data', 'team')).sort(),
            ['remote.json', 'settings.json', 'workspace.json']);
          const status = await lumoset('machine-b', 'sync', 'status', '--json');
          assert.equal(status.status, 0, status.stderr);
          assert.deepEqual(JSON.parse(status.stdout).holders.map(({ name, host, user }) => ({ name, host, user })),
            [{ name: 'p', host: 'machine-a', user: USER }]);

          await stop('machine-a', 1);
          assert.deepEqual(
            (({ version, host, user }) => ({ version, host, user }))(serverRecord()),
            { version: 1, host: 'machine-a', user: USER });
          const secrets = {};
          if (type === 'chrome') {
            // With no keyring, the cookies are encrypted with the basic store's built-in key.
            const kinds = chromiumCookieKinds(profile('machine-a'));
            secrets.cookies = kinds;
            assert.deepEqual(kinds.map(({ name, kind, plain }) => [name, kind, plain]),
              [['served', 'v10', 0], ['written', 'v10', 0]]);
          } else {
            secrets.key4 = sha256(join(profile('machine-a'), 'key4.db'));
            secrets.logins = ['logins.json', 'logins.db'].filter((file) => existsSync(join(profile('machine-a'), file)));
          }

          assert.deepEqual(await lumoset('machine-b', 'start', 'p'), { status: 0, stdout: '已启动 p\n', stderr: '' });
          const read = await pages.report('read', 'machine-b', 45000);
          assert.deepEqual({ header: pages.served('read', 'machine-b').header.split('; ').sort(), cookie: read.cookie, stored: read.stored },
            { header: [`served=${token}`, `written=${token}`], cookie: `written=${token}`, stored: token },
            'what the browser on B read');
          if (type === 'firefox') {
            assert.equal(sha256(join(profile('machine-b'), 'key4.db')), secrets.key4, 'key4.db came to B as A left it');
          }
          await stop('machine-b', 2);
          assert.deepEqual(
            (({ version, host, user }) => ({ version, host, user }))(serverRecord()),
            { version: 2, host: 'machine-b', user: USER });
          if (type === 'chrome') {
            assert.deepEqual(chromiumCookieKinds(profile('machine-b')).map(({ name, kind }) => [name, kind]),
              [['served', 'v10'], ['written', 'v10']]);
          }
          console.log(`${browser}: ${JSON.stringify(secrets)}`);
        } finally {
          // Whatever a failure left running (browsers, supervisors) ends with the test.
          for (let round = 0; round < 3 && processesBelow(sandbox.root).length > 0; round += 1) {
            killAll(processesBelow(sandbox.root));
            await new Promise((done) => setTimeout(done, 200));
          }
          await waitUntil(() => processesBelow(sandbox.root).length === 0 || undefined,
            { timeout: 10000, what: () => `the browsers and supervisors to end (${processesBelow(sandbox.root)})` });
          await pages.close();
          await dav.stop();
        }
      });
  }
});
