// The page's bindings and page log through the real web view and shell: answers, the call
// mechanism's refusals with their two error lines, the log level in force and LUMOSET_LOG_LEVEL,
// and a page that stays home.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';

const ARGS = 'error parsing arguments: ';

// The two error lines of a refused call: the message as received and the error, then the error.
function errorLines(lines, error) {
  const at = lines.findIndex((line) => line.startsWith('ERR | process message error: ') && line.endsWith(` -> ${error}`));
  return at >= 0 && lines[at + 1] === `ERR | ${error}` ? lines[at] : undefined;
}

describe('bindings and page log', () => {
  scenario('calls are answered through the real bindings, and refused calls reject with the error text after two error lines', async ({ sandbox, open }) => {
    const { session, home } = await open();
    await home.messageBox('请先创建工作空间');

    assert.deepEqual(await home.call('App', 'Greet', 'World'), { ok: true, value: "Hello World, It's show time!" });
    // A page string may hold a lone surrogate; the operation receives U+FFFD in its place.
    assert.deepEqual(await home.call('App', 'Greet', 'a\ud800b\u{1F600}'),
      { ok: true, value: "Hello a\ufffdb\u{1F600}, It's show time!" });
    // A JSON null is the empty text, which is no name: it never stands for the data directory.
    assert.deepEqual(await home.call('HomeEvent', 'AddWorkspace', null),
      { ok: true, value: { code: 1, msg: '名称不合法', data: null } });

    const refusals = [
      { args: [], error: `${ARGS}received 0 arguments to method 'main.HomeEvent.AddWorkspace', expected 1` },
      { args: ['x', 'y'], error: `${ARGS}received 2 arguments to method 'main.HomeEvent.AddWorkspace', expected 1` },
      { args: [5], error: /^error parsing arguments: \S/ },
      { args: [{ name: 'x' }], error: /^error parsing arguments: \S/ },
    ];
    for (const { args, error } of refusals) {
      const answer = await home.call('HomeEvent', 'AddWorkspace', ...args);
      const label = JSON.stringify(args);
      assert.equal(answer.ok, false, `${label} is rejected`);
      if (typeof error === 'string') assert.equal(answer.error, error, label);
      else assert.match(answer.error, error, label);
      const first = await waitUntil(() => errorLines(session.logLines(), answer.error),
        { what: `the two error lines for ${label}` });
      assert.match(first, /main\.HomeEvent\.AddWorkspace/, 'the first line quotes the message as received');
    }
    // None of them ran the operation.
    assert.deepEqual(readdirSync(sandbox.path('data')), []);

    // A name that no operation has, sent through the shell's own call entry point.
    const unknown = await session.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__lumosetIPC.call('main.HomeEvent.Missing', []).then(
         (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`);
    assert.deepEqual(unknown, { ok: false, error: "method 'main.HomeEvent.Missing' not registered" });
    await waitUntil(() => errorLines(session.logLines(), unknown.error), { what: 'the two error lines for Missing' });

    // Later calls are not affected.
    assert.deepEqual(await home.call('HomeEvent', 'GetCurrWorkspace'),
      { ok: true, value: { code: 200, msg: 'success', data: '' } });
  });

  scenario('page-log lines at error level are written with "ERR | ", those at warning and info level are not', async ({ open }) => {
    const { session, home } = await open();
    await home.pageLog('warning', 'page warning line');
    await home.pageLog('info', 'page info line');
    await home.pageLog('error', 'page error line');
    await session.waitForStderr('ERR | page error line\n');
    // Each page-log line has a task of its own: once a later error line is out, the earlier
    // lines have had their chance to be written.
    await home.pageLog('error', { toString: () => 'x' });
    await home.pageLog('error', 'page error line 2');
    await session.waitForStderr('ERR | page error line 2\n');
    const lines = session.logLines();
    assert.deepEqual(lines.filter((line) => line.includes('page ')).sort(), ['ERR | page error line', 'ERR | page error line 2']);
    assert.deepEqual(lines.filter((line) => /^(WAR|INF|DEB|TRA) \| /.test(line)), []);
  });

  scenario('LUMOSET_LOG_LEVEL sets the level in force; an unknown value is reported once and changes nothing', async ({ sandbox, open }) => {
    sandbox.env.LUMOSET_LOG_LEVEL = 'loud';
    const first = await open();
    await first.home.pageLog('warning', 'page warning line');
    await first.home.pageLog('error', 'page error line');
    await first.session.waitForStderr('ERR | page error line\n');
    assert.deepEqual(first.session.logLines().filter((line) => !line.startsWith('ERR | ')),
      ["WAR | LUMOSET_LOG_LEVEL: unknown level 'loud' (trace, debug, info, warning or error); keeping error"]);
    await first.session.close();

    sandbox.env.LUMOSET_LOG_LEVEL = 'Info';
    const second = await open();
    await second.home.pageLog('info', 'page info line');
    await second.home.pageLog('warning', 'page warning line');
    await second.session.waitForStderr('INF | page info line\n');
    await second.session.waitForStderr('WAR | page warning line\n');
  });

  scenario('the window shows the page titled Lumoset at its home address, and the page cannot leave it', async ({ open }) => {
    const { session } = await open();
    const driver = session.driver;
    assert.equal(await driver.getTitle(), 'Lumoset');
    const rect = await driver.manage().window().getRect();
    assert.deepEqual({ width: rect.width, height: rect.height }, { width: 800, height: 500 });
    assert.equal(await driver.getCurrentUrl(), 'lumoset://localhost/#/main');
    // Survives only as long as this document does.
    await driver.executeScript('window.__sameDocument = true;');

    // A refused navigation is one that never loads: WebDriver waits for the load and gives up.
    await driver.manage().setTimeouts({ pageLoad: 3000 });
    for (const elsewhere of ['file:///etc/hostname', 'about:blank', 'lumoset://elsewhere/']) {
      await assert.rejects(driver.get(elsewhere), { name: 'TimeoutError' }, `${elsewhere} does not load`);
      assert.equal(await driver.getCurrentUrl(), 'lumoset://localhost/#/main', `${elsewhere} is refused`);
    }
    assert.equal(await driver.executeScript('return window.open("lumoset://localhost/") === null'), true, 'no new window');
    assert.equal((await driver.getAllWindowHandles()).length, 1);
    assert.equal(await driver.executeScript('return window.__sameDocument === true && !!document.querySelector(".main")'), true,
      'the home view was never left');
  });
});
