// Profiles that move, on the command line: what Debian's chromium and firefox-esr wrote into a
// profile (a cookie that outlives the session and a localStorage value) comes back in the
// instance made from its archive (`lumoset export`, then `lumoset import` into another
// workspace) and in its copy (`lumoset duplicate`); and an export killed half-way leaves
// nothing under the archive's name.
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createReadStream, existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { basename, dirname, join } from 'node:path';
import { describe } from 'node:test';
import { DirectRun, ensureDisplay, runCommand, waitUntil } from './lib/index.mjs';
import { startPageServer } from './lib/cookie_pages.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';


// A workspace written straight into the working directory (the command line has no command
// that makes one), with its launch settings when given.
function writeWorkspace(sandbox, name, browserPath, browserType, settings) {
  mkdirSync(sandbox.path('data', name), { recursive: true });
  writeFileSync(sandbox.path('data', name, 'workspace.json'),
    JSON.stringify({ browserPath, browserType, workspace: name }));
  if (settings) writeFileSync(sandbox.path('data', name, 'settings.json'), JSON.stringify(settings));
}

function sha256(path) {
  return new Promise((done, fail) => {
    const hash = createHash('sha256');
    createReadStream(path).on('error', fail).on('data', (chunk) => hash.update(chunk))
      .on('end', () => done(hash.digest('hex')));
  });
}

// Whether a file below dir holds the text.
function holds(dir, text) {
  if (!existsSync(dir)) return false;
  return readdirSync(dir, { recursive: true, withFileTypes: true })
    .some((entry) => entry.isFile() && readFileSync(join(entry.parentPath, entry.name)).includes(text));
}

const BROWSERS = [
  // Chromium encrypts its cookies with a key from the desktop's keyring when it finds one, and
  // with a fixed key under its basic store: the workspace's extra arguments ask for the basic
  // store, so that the cookies read back do not hang on a keyring of this machine (the
  // sandbox's chromium wrapper passes the same). Asked to quit, it writes what it holds.
  { browser: 'chromium', type: 'chrome', settings: { workspace: { args: '--password-store=basic' } } },
  // Firefox ends at once on any signal, so a stop keeps what it has written by then: its
  // cookies at once, localStorage some seconds after the change (between 3 and 8 s here), in
  // storage/default/<origin>/ls/data.sqlite. The stop waits until the value is there.
  { browser: 'firefox-esr', type: 'firefox', settings: undefined, storage: 'storage/default' },
];

describe('profiles that move', () => {
  for (const { browser, type, settings, storage } of BROWSERS) {
    scenario(`what Debian's ${browser} kept comes back after export and import, and in a copy`,
      { defaultBrowser: browser }, async ({ sandbox }) => {
        if (!existsSync(`/usr/bin/${browser}`)) throw new Error(`/usr/bin/${browser} is not installed`);
        const server = await startPageServer();
        writeWorkspace(sandbox, 'from', sandbox.browsers[browser], type, settings);
        writeWorkspace(sandbox, 'to', sandbox.browsers[browser], type, settings);
        mkdirSync(sandbox.path('data', 'from', 'p'));
        writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'from' }));
        const env = { DISPLAY: await ensureDisplay() };
        const lumoset = (...args) => runCommand(sandbox, args, { env });
        const stop = async (workspace, name) => {
          assert.deepEqual(await lumoset('stop', '--workspace', workspace, name),
            { status: 0, stdout: `已停止 ${name}\n`, stderr: '' });
          const profile = sandbox.path('data', workspace, name);
          await waitUntil(() => processesUsing(profile).length === 0 || undefined,
            { timeout: 15000, what: () => `no process of ${browser} left for ${name} (${processesUsing(profile)})` });
        };
        const token = randomBytes(8).toString('hex');
        const archive = join(sandbox.root, 'p.tar.zst');
        try {
          assert.deepEqual(await lumoset('open', '--instance', 'p', `${server.base}/write?token=${token}`),
            { status: 0, stdout: '已在 p 中打开\n', stderr: '' });
          const written = await server.report('write', 'source', 45000);
          assert.deepEqual([written.cookie, written.stored], [`written=${token}`, token]);
          if (storage) {
            await waitUntil(() => holds(sandbox.path('data', 'from', 'p', storage), token),
              { timeout: 20000, what: `${browser} to write the localStorage value` });
          }
          // Stopped as the user stops it: Chromium, asked to quit, writes what it holds; Firefox
          // has written it by now.
          await stop('from', 'p');

          // Neither the export nor the import shows a progress line: standard error is no terminal.
          assert.deepEqual(await lumoset('export', 'p', archive),
            { status: 0, stdout: `已导出 p 到 ${archive}\n`, stderr: '' });
          assert.deepEqual(await lumoset('import', '--workspace', 'to', archive, 'q'),
            { status: 0, stdout: '已导入 q\n', stderr: '' });
          assert.deepEqual(await lumoset('duplicate', 'p', 'p2'),
            { status: 0, stdout: '已复制 p 为 p2\n', stderr: '' });
          // The copy went through an archive of its own beside the instances, gone now.
          assert.deepEqual(readdirSync(sandbox.path('data', 'from')).filter((entry) => entry.startsWith('.')), []);

          // Both new instances at once, each on the page that reads, on the same origin.
          for (const [workspace, name] of [['to', 'q'], ['from', 'p2']]) {
            assert.deepEqual(await lumoset('open', '--workspace', workspace, '--instance', name,
              `${server.base}/read?who=${name}`), { status: 0, stdout: `已在 ${name} 中打开\n`, stderr: '' });
          }
          for (const name of ['q', 'p2']) {
            const read = await server.report('read', name, 45000);
            const served = server.served('read', name);
            assert.deepEqual({ header: served.header.split('; ').sort(), cookie: read.cookie, stored: read.stored },
              { header: [`served=${token}`, `written=${token}`], cookie: `written=${token}`, stored: token },
              `what ${name} read`);
          }
          await stop('to', 'q');
          await stop('from', 'p2');
        } finally {
          // Whatever a failure left running ends with the test, not after it.
          killAll(processesUsing(sandbox.work));
          await waitUntil(() => processesUsing(sandbox.work).length === 0 || undefined,
            { timeout: 10000, what: () => `the browsers to end (${processesUsing(sandbox.work)})` });
          await server.close();
        }
      });
  }

  scenario('an export killed half-way leaves no archive under its name, and an earlier one as it was',
    { defaultBrowser: 'google-chrome' }, async ({ sandbox }) => {
      writeWorkspace(sandbox, 'big', sandbox.browsers['google-chrome'], 'chrome');
      writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'big' }));
      // Random bytes, which zstd cannot shrink: the export takes long enough to be caught in
      // the middle.
      const profile = sandbox.path('data', 'big', 'p');
      mkdirSync(join(profile, 'Default'), { recursive: true });
      for (let i = 0; i < 6; i += 1) {
        writeFileSync(join(profile, 'Default', `data-${i}`), randomBytes(48 << 20));
      }
      const archive = join(sandbox.root, 'archives', 'p.tar.zst');
      mkdirSync(dirname(archive));
      const besideArchive = () => readdirSync(dirname(archive)).sort();

      // Starts an export to the archive's name and kills it once its temporary file beside the
      // archive has grown: answers that file's name.
      const killedExport = async () => {
        const before = besideArchive();
        const run = await DirectRun.start(sandbox, { args: ['export', 'p', archive] });
        const temporary = await waitUntil(() => besideArchive().find((name) => !before.includes(name)
          && name.startsWith(`${basename(archive)}.`) && statSync(join(dirname(archive), name)).size > 0),
        { interval: 5, what: 'the export to begin writing' });
        assert.deepEqual(await run.kill('SIGKILL'), { code: null, signal: 'SIGKILL' },
          'the export had ended before it was killed: the profile is too small to catch it');
        return temporary;
      };

      const first = await killedExport();
      assert.deepEqual(besideArchive(), [first], 'nothing but the killed run\'s temporary file');

      // A whole export to the same name afterwards: it removes what the killed run left (named
      // with its process id, which no longer runs) and leaves no temporary file of its own.
      assert.deepEqual(await runCommand(sandbox, ['export', 'p', archive]),
        { status: 0, stdout: `已导出 p 到 ${archive}\n`, stderr: '' });
      assert.deepEqual(besideArchive(), [basename(archive)]);
      const whole = await sha256(archive);
      // It holds the profile as it is: the instance made from it has the same files.
      assert.deepEqual(await runCommand(sandbox, ['import', archive, 'back']),
        { status: 0, stdout: '已导入 back\n', stderr: '' });
      for (let i = 0; i < 6; i += 1) {
        assert.equal(await sha256(sandbox.path('data', 'big', 'back', 'Default', `data-${i}`)),
          await sha256(join(profile, 'Default', `data-${i}`)), `data-${i}`);
      }

      // Killed again with that archive there: the archive stays as it was.
      writeFileSync(join(profile, 'Default', 'later'), 'a change since the export\n');
      const second = await killedExport();
      assert.deepEqual(besideArchive(), [basename(archive), second].sort());
      assert.equal(await sha256(archive), whole, 'the earlier archive was changed');
    });
});
