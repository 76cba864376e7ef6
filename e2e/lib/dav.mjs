// A real WebDAV folder for shared workspaces: Debian's Apache 2 (mod_dav, mod_dav_fs, basic
// authentication) on a loopback port of its own, in the foreground in a process group of its
// own, serving <dir>/root under /dav/ with locks to one user. As root its workers run as
// nobody, who owns what it serves.
//
//   const dav = await startDav({ user, password, folders: ['team'] });
//   dav.url            http://127.0.0.1:<port>/dav/team/ (the first folder)
//   dav.files          the served directory on disk (<dir>/root)
//   await dav.stop();  the whole process group ended and waited for, its directory removed
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitUntil } from './wait.mjs';
import { survivingResets } from './servers.mjs';

export const freePort = () => new Promise((done, fail) => {
  const server = survivingResets(createServer());
  server.on('error', fail);
  server.listen(0, '127.0.0.1', () => {
    const { port } = server.address();
    server.close(() => done(port));
  });
});

const accepts = (port) => new Promise((done) => {
  const socket = connect(port, '127.0.0.1');
  socket.on('connect', () => {
    socket.destroy();
    done(true);
  });
  socket.on('error', () => done(false));
});

export async function startDav({ user, password, folders = ['team'] }) {
  const dir = mkdtempSync(join(tmpdir(), 'lumoset-e2e-dav-'));
  chmodSync(dir, 0o755);
  const root = join(dir, 'root');
  const served = [root, join(dir, 'lock'), ...folders.map((folder) => join(root, folder))];
  for (const one of served) mkdirSync(one);
  const users = join(dir, 'users');
  // htpasswd reads the password from its standard input, never from its arguments.
  const made = spawnSync('htpasswd', ['-i', '-c', '-m', users, user], { input: password });
  assert.equal(made.status, 0, `htpasswd: ${made.stderr}`);
  chmodSync(users, 0o644);
  const asRoot = process.getuid() === 0;
  if (asRoot) {
    const nobody = spawnSync('id', ['-u', 'nobody'], { encoding: 'utf8' }).stdout.trim();
    const nogroup = spawnSync('id', ['-g', 'nobody'], { encoding: 'utf8' }).stdout.trim();
    for (const one of served) chownSync(one, Number(nobody), Number(nogroup));
  }
  const port = await freePort();
  const modules = ['mpm_event', 'authn_core', 'authn_file', 'auth_basic', 'authz_core', 'authz_user', 'alias', 'dav', 'dav_fs'];
  writeFileSync(join(dir, 'httpd.conf'), [
    `ServerRoot ${dir}`, 'ServerName 127.0.0.1', `Listen 127.0.0.1:${port}`,
    `PidFile ${join(dir, 'httpd.pid')}`, `ErrorLog ${join(dir, 'error.log')}`, 'LogLevel warn',
    ...modules.map((m) => `LoadModule ${m}_module /usr/lib/apache2/modules/mod_${m}.so`),
    ...(asRoot ? ['User nobody', 'Group nogroup'] : []),
    `DavLockDB ${join(dir, 'lock', 'db')}`,
    `Alias /dav ${root}`,
    `<Directory ${root}>`, '  Dav On', '  AuthType Basic', '  AuthName lumoset',
    `  AuthUserFile ${users}`, '  Require valid-user', '</Directory>', '',
  ].join('\n'));
  const child = spawn('/usr/sbin/apache2', ['-f', join(dir, 'httpd.conf'), '-DFOREGROUND'],
    { detached: true, stdio: 'ignore' });
  const exited = new Promise((done) => child.on('exit', done));
  const stop = async () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    const ended = await Promise.race([exited.then(() => true), new Promise((done) => setTimeout(() => done(false), 5000))]);
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // the whole group has ended
    }
    if (!ended) await exited;
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    await waitUntil(async () => child.exitCode === null && (await accepts(port)),
      { what: 'Apache to accept connections', timeout: 10000 });
  } catch (error) {
    const log = (() => {
      try {
        return readFileSync(join(dir, 'error.log'), 'utf8');
      } catch {
        return '';
      }
    })();
    await stop();
    throw new Error(`${error.message}\n${log}`, { cause: error });
  }
  return { url: `http://127.0.0.1:${port}/dav/${folders[0]}/`, base: `http://127.0.0.1:${port}/dav/`, files: root, stop };
}
