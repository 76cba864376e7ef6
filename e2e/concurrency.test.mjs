// Many calls at once through the real window, and a page that keeps working while the native
// file dialog is open: every call settles with one of its documented answers, the files stay
// whole records, and a click on the page is answered while the dialog waits for the user.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { describe } from 'node:test';
import { isDeepStrictEqual } from 'node:util';
import { waitUntil, x11 } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';

const WORKSPACES = ['w0', 'w1', 'w2', 'w3'];
const TYPES = ['chrome', 'firefox', 'edge'];
const CALLS = 200;

const ok = (data) => ({ code: 200, msg: 'success', data });
const refused = (msg, data = null) => ({ code: 1, msg, data });

// The calls, mixed: every kind the home view makes, plus Greet and the default-browser lookup.
// Names of its own for each creation, and one shared name that several calls race for.
function mixedCalls() {
  const kinds = [
    () => ['HomeEvent', 'ListWorkspace', []],
    (i) => ['HomeEvent', 'AddWorkspace', [i % 2 ? `n${i}` : 'extra']],
    () => ['HomeEvent', 'GetCurrWorkspace', []],
    (i) => ['HomeEvent', 'SetCurrentWorkspace', [WORKSPACES[i % WORKSPACES.length]]],
    () => ['HomeEvent', 'LoadCurrWorkspaceConf', []],
    (i) => ['HomeEvent', 'ChangeBrowserType', [TYPES[i % TYPES.length]]],
    () => ['HomeEvent', 'ListInstance', []],
    (i) => ['HomeEvent', 'AddInstance', [i % 2 ? `i${i}` : 'shared']],
    (i) => ['HomeEvent', 'StartInstance', [`s${i}`]],
    (i) => ['App', 'Greet', [`caller ${i}`]],
    () => ['HomeEvent', 'GetDefaultBrowserPath', []],
  ];
  return Array.from({ length: CALLS }, (_, i) => kinds[(i * 7) % kinds.length](i));
}

// Why an answer is not one of the documented ones for its call, or undefined when it is.
function undocumented([, operation, args], settled, chrome) {
  if (!settled.ok) return `rejected: ${settled.error}`;
  const a = settled.value;
  const is = (expected) => isDeepStrictEqual(a, expected);
  const mkdirRace = (msg) => a.code === 1 && a.msg === msg && a.data?.Op === 'mkdir' && a.data?.Err === 17;
  const fixedName = (name) => WORKSPACES.includes(name);
  switch (operation) {
    case 'ListWorkspace': {
      const names = a.data ?? [];
      const sorted = [...names].sort((x, y) => Buffer.compare(Buffer.from(x), Buffer.from(y)));
      return a.code === 200 && WORKSPACES.every((w) => names.includes(w)) &&
        JSON.stringify(sorted) === JSON.stringify(names) ? undefined : 'not the workspaces';
    }
    case 'AddWorkspace':
      return is(ok(null)) || (args[0] === 'extra' && (is(refused('目录已存在')) || mkdirRace('创建目录失败')))
        ? undefined : 'not an answer of AddWorkspace';
    case 'GetCurrWorkspace':
      return a.code === 200 && fixedName(a.data) ? undefined : 'not a current workspace';
    case 'SetCurrentWorkspace':
    case 'ChangeBrowserType':
      return is(ok('')) ? undefined : `not the answer of ${operation}`;
    case 'LoadCurrWorkspaceConf':
      return a.code === 200 && fixedName(a.data?.workspace) && a.data.browserPath === chrome &&
        TYPES.includes(a.data.browserType) ? undefined : 'not a whole record';
    case 'ListInstance':
      return a.code === 200 && (a.data === null || a.data.every((n) => n === 'shared' || /^i\d+$/.test(n)))
        ? undefined : 'not the instances';
    case 'AddInstance':
      return is(ok(null)) || (args[0] === 'shared' && (is(refused('实例已存在')) || mkdirRace('创建实例失败')))
        ? undefined : 'not an answer of AddInstance';
    case 'StartInstance':
      // While the type is Firefox, google-chrome is of the other family and is not started.
      return is(ok(null)) || is(refused('浏览器类型与浏览器路径不符')) ? undefined : 'the browser was not started';
    case 'Greet':
      return a === `Hello ${args[0]}, It's show time!` ? undefined : 'not the greeting';
    case 'GetDefaultBrowserPath':
      return is(ok(chrome)) ? undefined : 'not the default browser';
    default:
      return 'unknown call';
  }
}

describe('concurrency through the real window', () => {
  scenario('200 mixed calls issued at once all settle with documented answers and leave whole records', async ({ sandbox, open }) => {
    const { session, home } = await open();
    await home.createFirstWorkspace('w0');
    for (const name of WORKSPACES.slice(1)) {
      assert.deepEqual(await home.call('HomeEvent', 'AddWorkspace', name), { ok: true, value: ok(null) });
    }
    const chrome = sandbox.browsers['google-chrome'];
    sandbox.clearLaunches();

    // All issued in one go from the page's script thread, before any has been answered.
    const calls = mixedCalls();
    const settled = await session.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const calls = arguments[0];
       const pending = calls.map(([service, operation, args]) =>
         window.lumoset.main[service][operation](...args));
       Promise.allSettled(pending).then((results) => done(results.map((r) =>
         r.status === 'fulfilled' ? { ok: true, value: r.value } : { ok: false, error: String(r.reason) })));`,
      calls);

    assert.equal(settled.length, CALLS);
    const wrong = [];
    settled.forEach((answer, i) => {
      const why = undocumented(calls[i], answer, chrome);
      if (why) wrong.push(`${calls[i][1]}(${calls[i][2].join(',')}): ${why}: ${JSON.stringify(answer)}`);
    });
    assert.deepEqual(wrong, []);

    // What the answers said is what the files hold.
    const current = await home.call('HomeEvent', 'GetCurrWorkspace');
    assert.deepEqual(sandbox.readJson('conf.json'), { Path: '', lastWorkspace: current.value.data });
    for (const name of readdirSync(sandbox.path('data'))) {
      const record = sandbox.readJson('data', name, 'workspace.json');
      assert.equal(record.workspace, name);
      assert.equal(record.browserPath, chrome);
      assert.ok(TYPES.includes(record.browserType), `${name}: ${record.browserType}`);
    }
    calls.forEach(([, operation, args], i) => {
      if (operation === 'AddInstance' && args[0] !== 'shared') {
        const holders = WORKSPACES.filter((w) => existsSync(sandbox.path('data', w, args[0])));
        assert.equal(holders.length, 1, `${args[0]} is in exactly one workspace`);
      }
      if (operation === 'AddWorkspace' && settled[i].value.code === 200) {
        assert.ok(existsSync(sandbox.path('data', args[0], 'workspace.json')), `${args[0]} has its record`);
      }
    });
    const starts = calls.filter(([, operation], i) => operation === 'StartInstance' && settled[i].value?.code === 200).length;
    await waitUntil(() => sandbox.launches().length === starts, { what: `${starts} browser starts` });
    // Nothing failed on the way: no error line at all.
    assert.deepEqual(session.logLines().filter((line) => line.startsWith('ERR | ')), []);
  });

  scenario('while the file dialog is open, a click on the page is answered and other calls settle', async ({ sandbox, open }) => {
    const { session, home } = await open();
    await home.createFirstWorkspace('team');
    const before = sandbox.readText('data', 'team', 'workspace.json');

    await home.clickChoosePath();
    const dialog = await x11.waitForWindow(session.pid, (name) => name !== 'Lumoset', 'the file dialog');

    // The user adds an instance from the page while the dialog waits.
    await home.addInstances(['meanwhile']);
    await home.waitForRows(['meanwhile']);
    assert.ok(existsSync(sandbox.path('data', 'team', 'meanwhile')));
    assert.deepEqual(await home.call('HomeEvent', 'ListInstance'), { ok: true, value: ok(['meanwhile']) });
    assert.ok(x11.visibleWindows(session.pid).includes(dialog), 'the dialog is still open');

    // Closing it settles the call that opened it.
    x11.pressKey(dialog, 'Escape');
    assert.equal(await home.toast('选择文件失败'), 'warning');
    assert.equal(sandbox.readText('data', 'team', 'workspace.json'), before);
  });
});
