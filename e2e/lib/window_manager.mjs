// A window manager on the test display, as a desktop has one: Debian's openbox, started when
// no window manager runs there yet, and what it says about the windows it manages.
import { execFileSync, spawn } from 'node:child_process';
import { ensureDisplay } from './display.mjs';
import { waitUntil } from './wait.mjs';

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', env: process.env, stdio: ['ignore', 'pipe', 'pipe'] });
}

function rootProperty(name) {
  try {
    return run('xprop', ['-root', name]);
  } catch {
    return '';
  }
}

function running() {
  return /window id #/.test(rootProperty('_NET_SUPPORTING_WM_CHECK'));
}

// Starts openbox unless a window manager already runs; answers a function that stops what
// was started.
export async function startWindowManager() {
  await ensureDisplay();
  if (running()) return async () => {};
  const wm = spawn('openbox', ['--sm-disable'], { env: process.env, stdio: 'ignore' });
  await waitUntil(() => {
    if (wm.exitCode !== null) throw new Error(`openbox ended with status ${wm.exitCode}`);
    return running();
  }, { what: 'openbox to manage the display', timeout: 20000 });
  return async () => {
    if (wm.exitCode === null && wm.signalCode === null) {
      const ended = new Promise((r) => wm.once('exit', r));
      wm.kill('SIGTERM');
      await ended;
    }
  };
}

// The frame that the window manager draws around a window: { left, right, top, bottom }.
export function frameExtents(id) {
  const text = run('xprop', ['-id', id, '_NET_FRAME_EXTENTS']);
  const numbers = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(text);
  if (!numbers) return undefined;
  const [left, right, top, bottom] = numbers.slice(1).map(Number);
  return { left, right, top, bottom };
}

// The work area of the screen (without panels): { x, y, width, height }.
export function workArea() {
  const numbers = /=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)/.exec(rootProperty('_NET_WORKAREA'));
  const [x, y, width, height] = numbers.slice(1).map(Number);
  return { x, y, width, height };
}

// The window that has the keyboard focus, as the window manager says.
export function activeWindow() {
  try {
    return run('xdotool', ['getactivewindow']).trim();
  } catch {
    return undefined;
  }
}
