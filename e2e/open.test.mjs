// Links opened from the command line in Debian's real browsers: `lumoset open` starts a
// stopped instance with the link, and hands the next link to the instance's running browser,
// which opens it in a tab of the same profile; one browser per profile, none left after.
// The tabs are read through the instance's automation address with puppeteer-core.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { describe } from 'node:test';
import puppeteer from 'puppeteer-core';
import { ensureDisplay, runCommand, waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';
import { survivingResets } from './lib/servers.mjs';
// Firefox takes links from others of its profile through the session bus.
import { startSessionBus } from './lib/session_bus.mjs';

// Pages with known paths on the loopback address, for as long as the test runs.
async function startPageServer() {
  const server = survivingResets(createServer((req, res) => {
    res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>${req.url}</title><p>served by the test</p>`);
  }));
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const base = `http://127.0.0.1:${server.address().port}`;
  return { base, close: () => new Promise((d) => server.close(d)) };
}

// The browsers' main processes among those of the profile: Chromium's helpers carry --type=,
// Firefox's -contentproc. Chromium's helpers may write their arguments back as one text.
function mainProcesses(profile) {
  return processesUsing(profile).filter((pid) => {
    const line = readFileSync(`/proc/${pid}/cmdline`, 'utf8').replaceAll('\0', ' ');
    return !/(^| )--type=/.test(line) && !/ -contentproc( |$)/.test(line);
  });
}

const BROWSERS = [
  { browser: 'chromium', type: 'chrome', protocol: 'cdp' },
  { browser: 'firefox-esr', type: 'firefox', protocol: 'webDriverBiDi' },
];

describe('opening links', () => {
  for (const { browser, type, protocol } of BROWSERS) {
    scenario(`lumoset open starts Debian's ${browser} with the link and hands it the next one`,
      { defaultBrowser: browser }, async ({ sandbox }) => {
        if (!existsSync(`/usr/bin/${browser}`)) throw new Error(`/usr/bin/${browser} is not installed`);
        const server = await startPageServer();
        // Firefox as the desktop runs it, with a session bus and taking links from others (the
        // sandbox's own runs without either).
        const bus = startSessionBus();
        const firefox = sandbox.path('firefox-with-bus');
        writeFileSync(firefox, '#!/bin/sh\nexec /usr/bin/firefox-esr "$@"\n', { mode: 0o755 });
        const program = browser === 'firefox-esr' ? firefox : sandbox.browsers[browser];
        const env = { DISPLAY: await ensureDisplay(), DBUS_SESSION_BUS_ADDRESS: bus.address };
        mkdirSync(sandbox.path('data', 'links', 'p'), { recursive: true });
        writeFileSync(sandbox.path('data', 'links', 'workspace.json'),
          JSON.stringify({ browserPath: program, browserType: type, workspace: 'links' }));
        writeFileSync(sandbox.path('data', 'links', 'settings.json'),
          JSON.stringify({ instances: { p: { automation: true, startUrls: [`${server.base}/start`] } } }));
        writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'links' }));
        const lumoset = (...args) => runCommand(sandbox, args, { env });
        const profile = sandbox.path('data', 'links', 'p');
        let driven;
        try {
          assert.deepEqual(await lumoset('open', '--instance', 'p', `${server.base}/first`),
            { status: 0, stdout: '已在 p 中打开\n', stderr: '' });
          // Once it runs (its lock made), start passes over it and tells its address.
          await waitUntil(async () => (await lumoset('status')).stdout.includes('运行中') || undefined,
            { timeout: 20000, what: `${browser} to hold the profile` });
          const started = await lumoset('start', '--json', 'p');
          assert.equal(started.status, 0, started.stderr);
          const address = JSON.parse(started.stdout);
          // The first link is shown before the next comes: a browser still starting may not take
          // links from others yet.
          driven = await puppeteer.connect({ browserWSEndpoint: address.webSocketDebuggerUrl, protocol });
          let urls = [];
          const tabs = async () => (urls = (await driven.pages()).map((page) => page.url()));
          await waitUntil(async () => (await tabs()).includes(`${server.base}/first`) || undefined,
            { timeout: 20000, what: () => `the first link in a tab (tabs: ${JSON.stringify(urls)})` });
          // A browser's first start in a new profile may start itself again: the one that
          // holds the profile once it has settled is the one.
          await new Promise((done) => setTimeout(done, 2000));
          const [holder, ...others] = mainProcesses(profile);
          assert.deepEqual(others, [], `one ${browser} for the profile`);

          assert.deepEqual(await lumoset('open', '--instance', 'p', `${server.base}/second`),
            { status: 0, stdout: '已在 p 中打开\n', stderr: '' });
          await waitUntil(async () => (await tabs()).includes(`${server.base}/second`) || undefined,
            { timeout: 20000, what: () => `the second link in a tab (tabs: ${JSON.stringify(urls)})` });
          // The first link opened in place of the start page, and the browser is still the one.
          assert.ok(urls.includes(`${server.base}/first`), JSON.stringify(urls));
          assert.ok(!urls.some((url) => url.endsWith('/start')), JSON.stringify(urls));
          // The process that handed the link over ends once it has: then the one is left.
          await waitUntil(() => mainProcesses(profile).length === 1 || undefined,
            { timeout: 10000, what: () => `one ${browser} for the profile (${mainProcesses(profile)})` }).catch(() => {});
          assert.deepEqual(mainProcesses(profile), [holder]);

          // A link that holds option-like text and quotes is one link to the browser: it opens
          // as a page, and no profile of the text's is made. One that is no link reaches none.
          const evil = join(sandbox.root, 'evil-profile');  // a path without blanks: a link holds none
          const hostile = `${server.base}/third?a=--user-data-dir=${evil}&b="q"'r'`;
          assert.deepEqual(await lumoset('open', '--instance', 'p', hostile),
            { status: 0, stdout: '已在 p 中打开\n', stderr: '' });
          await waitUntil(async () => (await tabs()).some((url) => url.startsWith(`${server.base}/third?a=--user-data-dir=`))
            || undefined, { timeout: 20000, what: () => `the third link in a tab (tabs: ${JSON.stringify(urls)})` });
          assert.deepEqual(await lumoset('open', '--instance', 'p', '--', `--user-data-dir=${evil}`),
            { status: 1, stdout: '', stderr: '不支持的链接\n' });
          assert.ok(!existsSync(evil), 'a profile was made from the link');
          assert.deepEqual(mainProcesses(profile), [holder]);
          await driven.disconnect();
          driven = undefined;

          const status = await lumoset('status');
          assert.deepEqual(await lumoset('stop', 'p'), { status: 0, stdout: '已停止 p\n', stderr: '' },
            `${status.stdout} ${mainProcesses(profile)} ${holder}`);
          await waitUntil(() => processesUsing(profile).length === 0 || undefined,
            { timeout: 10000, what: () => `no process of ${browser} left (${processesUsing(profile)})` });
        } finally {
          if (driven) await driven.disconnect().catch(() => {});
          await server.close();
          killAll(processesUsing(profile));
          bus.stop();
        }
      });
  }
});
