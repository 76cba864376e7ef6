// Starting and ending the program as from a terminal: the first start in an empty directory,
// the window as the X server sees it, the interrupt and termination signals, and a start
// without a display.
import assert from 'node:assert/strict';
import { existsSync, statSync } from 'node:fs';
import { describe } from 'node:test';
import { DirectRun, x11 } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';

const INTERRUPTED = '\nCtrl+C detected. Shutting down...\n';

async function mainWindow(run) {
  return x11.waitForWindow(run.pid, (name) => name === 'Lumoset', 'the window titled Lumoset to show');
}

describe('start-up and the window', () => {
  scenario('a first start in an empty directory has conf.json of 0 bytes when the window shows, titled Lumoset, 800 × 500 and centred', async ({ sandbox }) => {
    const run = await DirectRun.start(sandbox);
    const window = await mainWindow(run);
    const conf = sandbox.path('conf.json');
    assert.ok(existsSync(conf), 'conf.json exists once the window is shown');
    assert.equal(statSync(conf).size, 0);

    const shown = x11.geometry(window);
    const screen = x11.screenSize();
    assert.equal(shown.mapState, 'IsViewable');
    assert.deepEqual({ width: shown.width, height: shown.height }, { width: 800, height: 500 });
    // Centred: the same space on either side, give or take the pixel an odd difference leaves.
    assert.ok(Math.abs(shown.x - (screen.width - shown.width) / 2) <= 1, `x ${shown.x} on a screen ${screen.width} wide`);
    assert.ok(Math.abs(shown.y - (screen.height - shown.height) / 2) <= 1, `y ${shown.y} on a screen ${screen.height} high`);
    assert.deepEqual(x11.visibleWindows(run.pid), [window], 'one window and nothing else');
  });

  for (const signal of ['SIGINT', 'SIGTERM']) {
    scenario(`${signal} writes a line end and "Ctrl+C detected. Shutting down..." and ends with status 0`, async ({ sandbox }) => {
      const run = await DirectRun.start(sandbox);
      await mainWindow(run);
      const ended = await run.kill(signal);
      assert.deepEqual(ended, { code: 0, signal: null });
      const stderr = run.stderr();
      assert.ok(stderr.endsWith(INTERRUPTED), `standard error ends with the message: ${JSON.stringify(stderr)}`);
      assert.equal(stderr.split(INTERRUPTED).length - 1, 1, 'written once');
      // The line end is the program's own: whatever GTK wrote before ends with its own line end.
      const before = stderr.slice(0, -INTERRUPTED.length);
      assert.ok(before === '' || before.endsWith('\n'), `a line end of its own before the message: ${JSON.stringify(stderr)}`);
      assert.equal(statSync(sandbox.path('conf.json')).size, 0, 'nothing is saved at the end');
    });
  }

  scenario('without a display the start fails with "Error: " and the reason on standard error, status 1', async ({ sandbox }) => {
    const run = await DirectRun.start(sandbox, { env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } });
    const ended = await run.exited;
    assert.deepEqual(ended, { code: 1, signal: null });
    assert.match(run.stderr(), /^Error: \S.*\n$/);
    // conf.json is loaded or created before the window shell starts.
    assert.ok(existsSync(sandbox.path('conf.json')));
  });
});
