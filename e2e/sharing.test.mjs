// A shared workspace in the real window: the 设置 dialog's 共享 section linked to a real WebDAV
// folder (Apache's mod_dav on a loopback port of the test's own, with basic authentication),
// tried with 测试连接 and saved, the link on disk without its password. The test's session
// has no secret store (no session bus): the password comes from LUMOSET_REMOTE_PASSWORD for the
// test of the link, and saving one tells that it was not kept. And an instance another
// machine sent up, shown only on the server, whose start brings it down: its row stays.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe } from 'node:test';
import { By } from 'selenium-webdriver';
import { BINARY, waitUntil, x11 } from './lib/index.mjs';
import { startDav } from './lib/dav.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesBelow } from './lib/processes.mjs';

const ARTIFACTS = new URL('artifacts/sharing/', import.meta.url).pathname;
const USER = 'alice';
const PASSWORD = 'wonder-land-7f3';

// The messages the page tells apart, by their names in the build's generated messages.js.
const MESSAGES = Object.fromEntries([...readFileSync(
  new URL('../build/default/page/generated/messages.js', import.meta.url), 'utf8',
).matchAll(/^export const (\w+) = (".*")$/gm)].map(([, name, text]) => [name, JSON.parse(text)]));

// Every file under dir, with its bytes.
function* filesUnder(dir) {
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) yield* filesUnder(path);
    else if (entry.isFile() && statSync(path).size < 64 << 20) yield [path, readFileSync(path)];
  }
}

const settingsResult = (driver) => driver.executeScript(
  `const text = (css) => document.querySelector('.workspace_settings ' + css)?.textContent.trim() ?? '';
   return { result: text('.remote_test_result'), note: text('.remote_note') };`);

describe('shared workspaces', () => {
  scenario('the 共享 section links the workspace to a WebDAV folder, tests it and saves it without its password',
    async ({ sandbox, open }) => {
      // No session bus, so no secret store: the state of the tests' sessions, made sure of.
      sandbox.env.DBUS_SESSION_BUS_ADDRESS = 'disabled:';
      sandbox.env.LUMOSET_REMOTE_PASSWORD = PASSWORD;
      const dav = await startDav({ user: USER, password: PASSWORD });
      try {
        const { session, home } = await open();
        const { driver } = session;
        await home.createFirstWorkspace('team');
        await home.addInstances(['a']);

        await home.clickWorkspaceButton('设置');
        assert.deepEqual(await home.dialogFields('workspace_settings'), {
          settings_start_urls: '', settings_proxy: '', settings_args: '', settings_parallel_starts: '4',
          settings_remote_url: '', settings_remote_user: '', settings_remote_password: '',
        });
        await home.typeInDialog('workspace_settings',
          { settings_remote_url: dav.url, settings_remote_user: USER, settings_remote_password: PASSWORD });
        await home.clickInDialog('workspace_settings', '测试连接');
        const tested = await waitUntil(async () => {
          const shown = await settingsResult(driver);
          return shown.result ? shown : undefined;
        }, { what: 'the result of 测试连接', timeout: 30000 });
        assert.deepEqual(tested, { result: '连接成功', note: MESSAGES.NoSecretStore });
        // What the user saw, kept to be looked at.
        mkdirSync(ARTIFACTS, { recursive: true });
        x11.screenshot(join(ARTIFACTS, 'tested.png'));
        assert.equal(await home.dialogFields('workspace_settings').then((f) => f.settings_remote_password), '');

        // A user the server does not know: the failing step is told.
        await home.typeInDialog('workspace_settings', { settings_remote_user: 'mallory' });
        await home.clickInDialog('workspace_settings', '测试连接');
        await waitUntil(async () => (await settingsResult(driver)).result === MESSAGES.RemoteCredentialsRefused,
          { what: 'the refused credentials told', timeout: 30000 });

        // Saved with the password typed again: the address and the user are kept, the password
        // is not, and the window says so.
        await home.typeInDialog('workspace_settings', { settings_remote_user: USER, settings_remote_password: PASSWORD });
        await home.clickInDialog('workspace_settings', '保存');
        const box = await home.messageBox(MESSAGES.NoSecretStore);
        assert.equal(box.title, '密码未保存');
        await home.answerMessageBox(MESSAGES.NoSecretStore, { button: '确定' });
        await home.waitForDialogClosed('workspace_settings');

        const link = sandbox.readJson('data', 'team', 'remote.json');
        assert.equal(link.url, dav.url);
        assert.equal(link.user, USER);
        const holding = [];
        for (const [path, bytes] of filesUnder(sandbox.root)) if (bytes.includes(PASSWORD)) holding.push(path);
        assert.deepEqual(holding, [], 'the password is in no file');

        // Opened again: the link as saved, no password, and the field says that none is kept.
        await home.clickWorkspaceButton('设置');
        const fields = await home.dialogFields('workspace_settings');
        assert.deepEqual([fields.settings_remote_url, fields.settings_remote_user, fields.settings_remote_password],
          [dav.url, USER, '']);
        const password = await driver.findElement(By.css('.workspace_settings .settings_remote_password input'));
        assert.equal(await password.getAttribute('placeholder'), '未保存密码，请输入');
        await home.cancelDialog('workspace_settings');
        await home.waitForNoToasts();
        x11.screenshot(join(ARTIFACTS, 'table.png'));

        // The shared workspace's table: "a" is here only, waiting for nothing.
        assert.deepEqual(await home.statuses(), { a: '未运行' });
      } finally {
        await dav.stop();
      }
    });

  // Another machine (a UTS namespace of its own under the host name machine-b, a data
  // directory of its own) adds an instance and sends it up; the window here shows it only on
  // the server, and its 启动 brings it down: from then on its row is an instance here, 运行中
  // with the menu that stops it.
  scenario('an instance brought down from the server by its start keeps its row, 运行中 and stopped from the table',
    { defaultBrowser: 'locking-chrome' }, async ({ sandbox, open }) => {
      if (process.getuid() !== 0) throw new Error('a UTS namespace for the other machine needs root');
      const dav = await startDav({ user: USER, password: PASSWORD });
      const other = join(sandbox.root, 'machine-b');
      try {
        for (const dir of [other, sandbox.work]) {
          const team = join(dir, 'data', 'team');
          mkdirSync(team, { recursive: true });
          writeFileSync(join(team, 'workspace.json'),
            JSON.stringify({ browserPath: sandbox.browsers['locking-chrome'], browserType: 'chrome', workspace: 'team' }));
          writeFileSync(join(team, 'remote.json'), JSON.stringify({ url: dav.url, user: USER }));
          writeFileSync(join(dir, 'conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'team' }));
        }
        Object.assign(sandbox.env, { LUMOSET_REMOTE_PASSWORD: PASSWORD, DBUS_SESSION_BUS_ADDRESS: 'disabled:' });
        const elsewhere = (...args) => new Promise((done, fail) => {
          const child = spawn('unshare', ['--uts', '/bin/sh', '-c', 'hostname machine-b && exec "$0" "$@"', BINARY, ...args],
            { cwd: other, env: sandbox.env, stdio: ['ignore', 'pipe', 'pipe'] });
          const out = [];
          child.stdout.on('data', (chunk) => out.push(chunk));
          child.stderr.on('data', (chunk) => out.push(chunk));
          child.on('error', fail);
          child.on('close', (status) => done({ status, output: Buffer.concat(out).toString('utf8') }));
        });
        for (const command of ['add', 'start', 'stop']) {
          const ran = await elsewhere(command, 'p');
          assert.equal(ran.status, 0, `machine-b: lumoset ${command} p: ${ran.output}`);
        }
        const syncPath = join(other, 'data', 'team', 'sync.json');
        await waitUntil(() => {
          const one = existsSync(syncPath) ? JSON.parse(readFileSync(syncPath, 'utf8')).instances?.p : undefined;
          return (one && !('lockToken' in one) && one.version >= 1) || undefined;
        }, { timeout: 30000, what: "machine-b's upload of p" });

        const { home } = await open();
        await home.waitForRows(['p']);
        await home.waitForStatus('p', '仅在服务器');
        await home.clickStart('p');
        await home.waitForStatus('p', '运行中', 30000);
        assert.deepEqual(await home.rows(), ['p']);
        assert.ok(existsSync(sandbox.path('data', 'team', 'p')), 'brought down here');
        await home.chooseRowMenu('p', '停止');
        await home.waitForStatus('p', '未运行', 15000);
        assert.deepEqual(await home.rows(), ['p']);
      } finally {
        killAll(processesBelow(sandbox.root));
        await dav.stop();
      }
    });
});
