// How the program meets the desktop: its command line, the data home, one window per working
// directory, and the window's outer size under a window manager (openbox) that draws a frame.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe } from 'node:test';
import { DirectRun, waitUntil, x11 } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { activeWindow, frameExtents, startWindowManager, workArea } from './lib/window_manager.mjs';

async function mainWindow(run) {
  return x11.waitForWindow(run.pid, (name) => name === 'Lumoset', 'the window titled Lumoset to show');
}

async function ended(run, what) {
  let result;
  run.exited.then((r) => { result = r; });
  await waitUntil(() => result, { what, timeout: 10000 });
  return result;
}

describe('the command line', () => {
  const cases = [
    { args: ['--help'], code: 0, out: /^Usage: lumoset \[OPTION\]\.\.\.\n[^]*\n {2}--data-home [^]*\n {2}--version /, err: /^$/ },
    { args: ['--version'], code: 0, out: /^lumoset \d+\.\d+\.\d+\n$/, err: /^$/ },
    { args: ['--data-home', '--bogus'], code: 2, out: /^$/,
      err: /^lumoset: unrecognized option '--bogus'\nTry 'lumoset --help' for more information\.\n$/ },
    { args: ['bogus'], code: 2, out: /^$/, err: /^lumoset: unexpected argument 'bogus'\n/ },
  ];
  for (const { args, code, out, err } of cases) {
    scenario(`"${args.join(' ')}" ends with status ${code} without a window or a file`, async ({ sandbox }) => {
      const run = await DirectRun.start(sandbox, { args });
      assert.deepEqual(await ended(run, 'the program to end'), { code, signal: null });
      assert.match(run.stdout(), out);
      assert.match(run.stderr(), err);
      assert.ok(!existsSync(sandbox.path('conf.json')), 'conf.json is not made');
      assert.ok(!existsSync(join(sandbox.env.XDG_DATA_HOME, 'lumoset', 'conf.json')));
    });
  }

  scenario('--data-home keeps conf.json and data/ in $XDG_DATA_HOME/lumoset, made with mode 0700', async ({ sandbox }) => {
    const dataHome = join(sandbox.root, 'new', 'share');
    const run = await DirectRun.start(sandbox, { args: ['--data-home'], env: { XDG_DATA_HOME: dataHome } });
    await mainWindow(run);
    const dir = join(dataHome, 'lumoset');
    await waitUntil(() => existsSync(join(dir, 'data')), { what: 'data/ in the data home' });
    assert.ok(existsSync(join(dir, 'conf.json')));
    for (const made of [join(sandbox.root, 'new'), dataHome, dir]) {
      assert.equal(statSync(made).mode & 0o777, 0o700, made);
    }
    assert.ok(!existsSync(sandbox.path('conf.json')), 'nothing in the directory it was started in');
  });
});

describe('one window per working directory', () => {
  scenario('a second start in the same directory ends with status 0 and the first window stays; a start elsewhere opens a window of its own', async ({ sandbox }) => {
    const first = await DirectRun.start(sandbox);
    const window = await mainWindow(first);

    const second = await DirectRun.start(sandbox);
    assert.deepEqual(await ended(second, 'the second start to end'), { code: 0, signal: null });
    assert.equal(second.stderr(), '');
    assert.deepEqual(x11.visibleWindows(first.pid), [window], 'the first window is still there, alone');
    assert.equal(first.child.exitCode, null, 'the first copy still runs');

    const elsewhere = join(sandbox.root, 'other dir');
    mkdirSync(elsewhere);
    const third = await DirectRun.start(sandbox, { cwd: elsewhere });
    const other = await mainWindow(third);
    assert.notEqual(other, window);
    assert.ok(existsSync(join(elsewhere, 'conf.json')));
    assert.deepEqual(x11.visibleWindows(first.pid), [window]);
  });
});

describe('under a window manager', () => {
  let stopWindowManager;
  before(async () => { stopWindowManager = await startWindowManager(); });
  after(async () => { await stopWindowManager?.(); });

  scenario('the outer size, frame and title bar included, is 800 × 500, centred in the work area', async ({ sandbox }) => {
    const run = await DirectRun.start(sandbox);
    const window = await mainWindow(run);
    const frame = await waitUntil(() => frameExtents(window), { what: 'the frame extents' });
    assert.ok(frame.top > 0, `a title bar: ${JSON.stringify(frame)}`);
    // The size settles once the window manager has told the frame.
    const outer = await waitUntil(() => {
      const g = x11.geometry(window);
      const o = { x: g.x - frame.left, y: g.y - frame.top,
        width: g.width + frame.left + frame.right, height: g.height + frame.top + frame.bottom };
      return o.width === 800 && o.height === 500 ? o : undefined;
    }, { what: () => `an outer size of 800 × 500 (client ${JSON.stringify(x11.geometry(window))}, frame ${JSON.stringify(frame)})` });
    const area = workArea();
    assert.ok(Math.abs(outer.x - (area.x + (area.width - 800) / 2)) <= 1, `x ${outer.x} in ${JSON.stringify(area)}`);
    assert.ok(Math.abs(outer.y - (area.y + (area.height - 500) / 2)) <= 1, `y ${outer.y} in ${JSON.stringify(area)}`);
  });

  scenario('a second start in the same directory makes its window the active one', async ({ sandbox }) => {
    const first = await DirectRun.start(sandbox);
    const window = await mainWindow(first);
    const elsewhere = join(sandbox.root, 'other dir');
    mkdirSync(elsewhere);
    const other = await DirectRun.start(sandbox, { cwd: elsewhere });
    const otherWindow = await mainWindow(other);
    await waitUntil(() => activeWindow() === otherWindow, { what: 'the newer window to be active' });

    const again = await DirectRun.start(sandbox);
    assert.deepEqual(await ended(again, 'the second start to end'), { code: 0, signal: null });
    await waitUntil(() => activeWindow() === window, { what: () => `the first window to be active (active: ${activeWindow()})` });
    assert.deepEqual(x11.visibleWindows(first.pid), [window]);
  });
});
