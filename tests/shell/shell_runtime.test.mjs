// The shell's page-side scripts, run as the page runs them: ipc.js, then runtime.js with the
// bindings table before it, in a window whose message handlers record what is posted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

const dir = process.env.LUMOSET_RUNTIME_DIR ?? new URL('../../src/shell/runtime', import.meta.url).pathname;
const ipcSource = readFileSync(join(dir, 'ipc.js'), 'utf8');
const runtimeSource = readFileSync(join(dir, 'runtime.js'), 'utf8');

function page(bindings = { main: { App: ['Greet'], HomeEvent: ['AddWorkspace', 'ListWorkspace'] } }) {
  const posted = { lumoset: [], lumosetLog: [] };
  const handler = (name) => ({ postMessage: (text) => posted[name].push(text) });
  const window = { webkit: { messageHandlers: { lumoset: handler('lumoset'), lumosetLog: handler('lumosetLog') } } };
  window.window = window;
  const context = vm.createContext(window);
  vm.runInContext(ipcSource, context);
  vm.runInContext(`window.__lumosetBindings = ${JSON.stringify(bindings)};\n${runtimeSource}`, context);
  return { window, posted, calls: () => posted.lumoset.map((t) => JSON.parse(t)) };
}

test('each bound operation posts its qualified name and arguments', () => {
  const { window, calls } = page();
  window.lumoset.main.App.Greet('World');
  window.lumoset.main.HomeEvent.AddWorkspace();
  window.lumoset.main.HomeEvent.AddWorkspace(undefined, 42);
  assert.deepEqual(calls().map(({ name, args }) => ({ name, args })), [
    { name: 'main.App.Greet', args: ['World'] },
    { name: 'main.HomeEvent.AddWorkspace', args: [] },
    { name: 'main.HomeEvent.AddWorkspace', args: [null, 42] },
  ]);
  assert.equal(new Set(calls().map((c) => c.id)).size, 3, 'every pending call has its own id');
});

test('answers settle the call that carries their id, in any order', async () => {
  const { window, calls } = page();
  const first = window.lumoset.main.HomeEvent.ListWorkspace();
  const second = window.lumoset.main.App.Greet('x');
  const [a, b] = calls();
  window.__lumosetIPC.settle({ id: b.id, result: 'Hello x, It\'s show time!' });
  window.__lumosetIPC.settle({ id: a.id, result: { code: 200, msg: 'success', data: null } });
  assert.equal(await second, 'Hello x, It\'s show time!');
  assert.deepEqual({ ...(await first) }, { code: 200, msg: 'success', data: null });
});

test('an error answer rejects with its text, and an answer settles only once', async () => {
  const { window, calls } = page();
  const call = window.lumoset.main.HomeEvent.AddWorkspace();
  const { id } = calls()[0];
  window.__lumosetIPC.settle({ id, error: 'error parsing arguments: received 0 arguments' });
  window.__lumosetIPC.settle({ id, result: 'late' });
  await assert.rejects(call, (e) => e === 'error parsing arguments: received 0 arguments');
});

test('answers for no pending call are ignored', () => {
  const { window } = page();
  assert.doesNotThrow(() => window.__lumosetIPC.settle({ id: 999, result: 1 }));
  assert.doesNotThrow(() => window.__lumosetIPC.settle(undefined));
});

test('a call whose arguments cannot be sent rejects without posting', async () => {
  const { window, posted } = page();
  await assert.rejects(window.lumoset.main.App.Greet(10n), (e) => typeof e === 'string' && e.length > 0);
  assert.equal(posted.lumoset.length, 0);
});

test('the page log sends the value as text at its level and returns nothing', () => {
  const { window, posted } = page();
  assert.equal(window.lumoset.log.error({ code: 1 }), undefined);
  window.lumoset.log.warning('w');
  window.lumoset.log.info(undefined);
  assert.deepEqual(posted.lumosetLog.map((t) => JSON.parse(t)), [
    { level: 'error', message: '[object Object]' },
    { level: 'warning', message: 'w' },
    { level: 'info', message: 'undefined' },
  ]);
});

test('the page log never throws, even when the value has no text form', () => {
  const { window, posted } = page();
  assert.doesNotThrow(() => window.lumoset.log.error(Object.create(null)));
  assert.equal(posted.lumosetLog.length, 0);
});

test('events reach each listener of their name in order, until it is removed', () => {
  const { window, posted } = page();
  const heard = [];
  const offFirst = window.lumoset.events.on('InstanceStatus', (data) => heard.push(['first', data]));
  window.lumoset.events.on('InstanceStatus', () => {
    throw new Error('broken listener');
  });
  window.lumoset.events.on('InstanceStatus', (data) => heard.push(['third', data]));
  window.lumoset.events.on('Other', (data) => heard.push(['other', data]));

  window.__lumosetIPC.emit('InstanceStatus', { version: 2 });
  offFirst();
  window.__lumosetIPC.emit('InstanceStatus', { version: 3 });
  window.__lumosetIPC.emit('Nobody', 1);
  assert.deepEqual(heard, [
    ['first', { version: 2 }],
    ['third', { version: 2 }],
    ['third', { version: 3 }],
  ]);
  // The broken listener's failure is logged, and did not keep the others from the event.
  assert.deepEqual(posted.lumosetLog.map((t) => JSON.parse(t)), [
    { level: 'error', message: 'listener of InstanceStatus: broken listener' },
    { level: 'error', message: 'listener of InstanceStatus: broken listener' },
  ]);
  assert.throws(() => window.lumoset.events.on('InstanceStatus', 'not a function'), { name: 'TypeError' });
});

test('in WebView2 calls and log lines share its one channel, each naming its handler', () => {
  const sent = [];
  const window = { chrome: { webview: { postMessage: (message) => sent.push(structuredClone(message)) } } };
  window.window = window;
  const context = vm.createContext(window);
  vm.runInContext(ipcSource, context);
  vm.runInContext(`window.__lumosetBindings = {"main":{"App":["Greet"]}};\n${runtimeSource}`, context);
  const webkit = page({ main: { App: ['Greet'] } });

  window.lumoset.main.App.Greet('世界');
  window.lumoset.log.info('ready');
  webkit.window.lumoset.main.App.Greet('世界');
  webkit.window.lumoset.log.info('ready');
  // The same texts but the call's id: each page numbers its calls from a point of its own.
  const withoutId = (text) => {
    const { id, ...rest } = JSON.parse(text);
    assert.ok(id === undefined || Number.isSafeInteger(id), `id ${id}`);
    return rest;
  };
  assert.deepEqual(sent.map(({ channel, text }) => ({ channel, text: withoutId(text) })), [
    { channel: 'lumoset', text: withoutId(webkit.posted.lumoset[0]) },
    { channel: 'lumosetLog', text: withoutId(webkit.posted.lumosetLog[0]) },
  ]);
});

test('each load of the page numbers its calls from a point of its own', () => {
  // An answer meant for a call of a page whose process ended settles nothing of the page that
  // was loaded again in its place.
  const before = page();
  before.window.lumoset.main.App.Greet('a');
  const after = page();
  let settled = false;
  after.window.lumoset.main.App.Greet('b').then(() => { settled = true; });
  after.window.__lumosetIPC.settle({ id: before.calls()[0].id, result: 'meant for the page before' });
  return Promise.resolve().then(() => {
    assert.notEqual(after.calls()[0].id, before.calls()[0].id);
    assert.equal(settled, false);
  });
});
