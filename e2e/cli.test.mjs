// The command line beside the window, and browsers started from it for automation: Debian's
// Chromium and Firefox started with `lumoset start --json`, then driven by puppeteer-core at
// the printed address (Chromium's DevTools protocol, Firefox's WebDriver BiDi) to a page of a
// small local HTTP server.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { describe } from 'node:test';
import puppeteer from 'puppeteer-core';
import { By, Key } from 'selenium-webdriver';
import { ensureDisplay, runCommand, waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';
import { survivingResets } from './lib/servers.mjs';

// The local addresses on which something listens on the TCP port, from the kernel's tables:
// "127.0.0.1", "::1", "0.0.0.0", ...
function listeningAddresses(port) {
  const found = [];
  for (const table of ['/proc/net/tcp', '/proc/net/tcp6']) {
    if (!existsSync(table)) continue;
    for (const line of readFileSync(table, 'utf8').split('\n').slice(1)) {
      const fields = line.trim().split(/\s+/);
      if (fields.length < 4 || fields[3] !== '0A') continue;  // 0A: LISTEN
      const [hex, portHex] = fields[1].split(':');
      if (parseInt(portHex, 16) !== port) continue;
      if (hex.length === 8) {
        found.push(hex.match(/../g).reverse().map((b) => parseInt(b, 16)).join('.'));
      } else {
        const words = hex.match(/.{8}/g).map((w) => w.match(/../g).reverse().join(''));
        const text = words.join('').match(/.{4}/g).map((g) => g.replace(/^0+(?=.)/, '')).join(':');
        found.push(text === '0:0:0:0:0:0:0:1' ? '::1' : text);
      }
    }
  }
  return found;
}

// A page with a known title, served on the loopback address for as long as the test runs.
async function startPageServer() {
  const server = survivingResets(createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>Lumoset automation check</title><p>served by the test</p>');
  }));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/page`, close: () => new Promise((d) => server.close(d)) };
}

// A workspace written straight to the working directory, made current: the command line has
// no command to make one.
function writeWorkspace(sandbox, name, browser, browserType, instances, settings) {
  mkdirSync(sandbox.path('data', name), { recursive: true });
  writeFileSync(sandbox.path('data', name, 'workspace.json'),
    JSON.stringify({ browserPath: sandbox.browsers[browser], browserType, workspace: name }));
  for (const instance of instances) mkdirSync(sandbox.path('data', name, instance));
  if (settings) writeFileSync(sandbox.path('data', name, 'settings.json'), JSON.stringify(settings));
  writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: name }));
}

async function lumoset(sandbox, ...args) {
  return runCommand(sandbox, args);
}

// The same on the test's display, for a command that starts a browser with a window.
async function lumosetOnDisplay(sandbox, ...args) {
  return runCommand(sandbox, args, { env: { DISPLAY: await ensureDisplay() } });
}

describe('command line', () => {
  scenario('commands run beside the open window, which shows what they did', { defaultBrowser: 'locking-chrome' },
    async ({ sandbox, open }) => {
      const { home } = await open();
      await home.createFirstWorkspace('team');
      await home.addInstances(['a']);
      await home.waitForStatus('a', '未运行');
      const conf = sandbox.readText('conf.json');
      try {
        assert.deepEqual(await lumoset(sandbox, 'start', 'a'), { status: 0, stdout: '已启动 a\n', stderr: '' });
        await home.waitForStatus('a', '运行中', 3000);
        const { status, stdout } = await lumoset(sandbox, 'status', '--json');
        assert.equal(status, 0);
        const [row] = JSON.parse(stdout);
        assert.deepEqual([row.name, row.running], ['a', true]);
        assert.deepEqual(processesUsing(sandbox.path('data', 'team', 'a')), [row.pid]);
        // No automation: no address in the row.
        assert.deepEqual(await home.debugAddresses(), { a: '' });

        assert.deepEqual(await lumoset(sandbox, 'stop', 'a'), { status: 0, stdout: '已停止 a\n', stderr: '' });
        await home.waitForStatus('a', '未运行', 3000);

        // Another workspace, named for one command only: the window's stays current.
        await home.addWorkspace('other');
        assert.deepEqual(await lumoset(sandbox, 'add', '--workspace', 'other', 'x'),
          { status: 0, stdout: '已添加 x\n', stderr: '' });
        assert.deepEqual(await lumoset(sandbox, 'instances', '--json', '--workspace', 'other'),
          { status: 0, stdout: '["x"]\n', stderr: '' });
        assert.deepEqual(await lumoset(sandbox, 'workspaces'), { status: 0, stdout: '  other\n* team\n', stderr: '' });
        assert.equal(sandbox.readText('conf.json'), conf);
        assert.deepEqual(await lumoset(sandbox, 'stop', 'a'), { status: 1, stdout: '', stderr: '实例未运行\n' });
        const usage = await lumoset(sandbox, 'stop');
        assert.equal(usage.status, 2);
        assert.match(usage.stderr, /^lumoset: wrong number of arguments for 'stop'\n/);
        // The window still works on its own.
        await home.clickStart('a');
        await home.waitForStatus('a', '运行中', 3000);
      } finally {
        killAll(processesUsing(sandbox.work));
      }
    });
});

describe('automation', () => {
  scenario('instances made by the command line, renamed and removed beside the open window come and go in its table, the search kept',
    async ({ sandbox, open }) => {
      const { home } = await open();
      await home.createFirstWorkspace('team');
      await home.addInstances(['a']);
      await home.waitForRows(['a']);
      for (const name of ['b1', 'b2', 'b3']) {
        assert.deepEqual(await lumoset(sandbox, 'add', name), { status: 0, stdout: `已添加 ${name}\n`, stderr: '' });
      }
      await home.waitForRows(['a', 'b1', 'b2', 'b3']);
      renameSync(sandbox.path('data', 'team', 'b1'), sandbox.path('data', 'team', 'c1'));
      rmSync(sandbox.path('data', 'team', 'b2'), { recursive: true });
      await home.waitForRows(['a', 'b3', 'c1']);

      // A search typed in the window filters the instances that come as it does the others.
      const search = await home.driver.findElement(By.css('.instance_tools .instance_search input'));
      await search.sendKeys('b');
      await home.waitForRows(['b3']);
      assert.deepEqual(await lumoset(sandbox, 'add', 'b4'), { status: 0, stdout: '已添加 b4\n', stderr: '' });
      await home.waitForRows(['b3', 'b4']);
      assert.equal(await search.getAttribute('value'), 'b');
      await search.sendKeys(Key.BACK_SPACE);
      await home.waitForRows(['a', 'b3', 'b4', 'c1']);
      assert.deepEqual(await home.toastTexts(), [], 'no failure shown');
    });

  scenario("Debian's chromium started from the command line is driven by puppeteer-core, and the window shows its address",
    { defaultBrowser: 'chromium' }, async ({ sandbox, open }) => {
      if (!existsSync('/usr/bin/chromium')) throw new Error('/usr/bin/chromium is not installed');
      const { home } = await open();
      await home.createFirstWorkspace('real');
      await home.addInstances(['p']);
      // 自动化 turned on in the instance's 修改 dialog.
      await home.chooseRowMenu('p', '修改');
      assert.equal(await home.flipSwitchInDialog('instance_edit', 'settings_automation'), true);
      await home.fillDialog('instance_edit', {});
      await home.waitForDialogClosed('instance_edit');
      assert.equal(sandbox.readJson('data', 'real', 'settings.json').instances.p.automation, true);
      const profile = sandbox.path('data', 'real', 'p');
      const server = await startPageServer();
      let browser;
      try {
        const started = await lumosetOnDisplay(sandbox, 'start', '--json', 'p');
        assert.equal(started.status, 0, started.stderr);
        const address = JSON.parse(started.stdout);
        assert.deepEqual(Object.keys(address), ['port', 'webSocketDebuggerUrl']);
        assert.match(address.webSocketDebuggerUrl,
          new RegExp(`^ws://127\\.0\\.0\\.1:${address.port}/devtools/browser/[0-9a-f-]+$`));
        assert.deepEqual([...new Set(listeningAddresses(address.port))], ['127.0.0.1']);

        browser = await puppeteer.connect({ browserWSEndpoint: address.webSocketDebuggerUrl });
        const page = await browser.newPage();
        await page.goto(server.url);
        assert.equal(await page.title(), 'Lumoset automation check');
        await browser.disconnect();
        browser = undefined;

        // The same address, asked again, and shown in the window's row.
        const asked = await home.call('HomeEvent', 'GetInstanceDebugAddress', 'p');
        assert.deepEqual(asked, { ok: true, value: { code: 200, msg: 'success', data: address } });
        await home.waitForStatus('p', '运行中', 3000);
        await home.waitForDebugAddress('p', address.webSocketDebuggerUrl);

        assert.deepEqual(await lumoset(sandbox, 'stop', 'p'), { status: 0, stdout: '已停止 p\n', stderr: '' });
        await waitUntil(() => processesUsing(profile).length === 0 || undefined,
          { timeout: 5000, what: () => `no process of chromium left (${processesUsing(profile)})` });
        await home.waitForStatus('p', '未运行', 3000);
        await home.waitForDebugAddress('p', '');
      } finally {
        if (browser) await browser.disconnect().catch(() => {});
        await server.close();
        killAll(processesUsing(profile));
      }
    });

  scenario("Debian's firefox-esr started from the command line is driven by puppeteer-core through WebDriver BiDi",
    { defaultBrowser: 'firefox-esr' }, async ({ sandbox }) => {
      if (!existsSync('/usr/bin/firefox-esr')) throw new Error('/usr/bin/firefox-esr is not installed');
      writeWorkspace(sandbox, 'fox', 'firefox-esr', 'firefox', ['p'], { workspace: { automation: true } });
      const profile = sandbox.path('data', 'fox', 'p');
      const server = await startPageServer();
      let browser;
      try {
        const started = await lumoset(sandbox, 'start', '--json', 'p');
        assert.equal(started.status, 0, started.stderr);
        const address = JSON.parse(started.stdout);
        assert.deepEqual(address, { port: address.port, webSocketDebuggerUrl: `ws://127.0.0.1:${address.port}/session` });
        assert.deepEqual([...new Set(listeningAddresses(address.port))], ['127.0.0.1']);

        browser = await puppeteer.connect({ browserWSEndpoint: address.webSocketDebuggerUrl, protocol: 'webDriverBiDi' });
        const page = await browser.newPage();
        await page.goto(server.url);
        assert.equal(await page.title(), 'Lumoset automation check');
        await browser.disconnect();
        browser = undefined;

        const status = await lumoset(sandbox, 'status');
        assert.match(status.stdout, /^实例名称 {2}状态 {4}进程\np {9}运行中 {2}\d+\n$/);
        assert.deepEqual(await lumoset(sandbox, 'stop', 'p'), { status: 0, stdout: '已停止 p\n', stderr: '' });
        await waitUntil(() => processesUsing(profile).length === 0 || undefined,
          { timeout: 5000, what: () => `no process of firefox left (${processesUsing(profile)})` });
        assert.equal(existsSync(join(profile, 'lock')), false);
      } finally {
        if (browser) await browser.disconnect().catch(() => {});
        await server.close();
        killAll(processesUsing(profile));
      }
    });
});
