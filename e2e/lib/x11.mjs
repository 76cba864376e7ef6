// The program's windows as the X server sees them, and keyboard input to them, through
// xdotool and xwininfo.
import { execFileSync } from 'node:child_process';
import { waitUntil } from './wait.mjs';

function run(command, args) {
  return execFileSync(command, args, { encoding: 'utf8', env: process.env, stdio: ['ignore', 'pipe', 'pipe'] });
}

// The ids of the visible windows of a process (none yet: an empty list).
export function visibleWindows(pid) {
  try {
    return run('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).split('\n').filter(Boolean);
  } catch {
    return [];  // xdotool search ends with status 1 when nothing matches
  }
}

export function windowName(id) {
  return run('xdotool', ['getwindowname', id]).replace(/\n$/, '');
}

// Position and size of a window as xwininfo gives them.
export function geometry(id) {
  const info = run('xwininfo', ['-id', id]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  return {
    x: number('Absolute upper-left X'),
    y: number('Absolute upper-left Y'),
    width: number('Width'),
    height: number('Height'),
    mapState: /Map State:\s+(\w+)/.exec(info)[1],
  };
}

export function screenSize() {
  const info = run('xwininfo', ['-root']);
  return {
    width: Number(/Width:\s+(\d+)/.exec(info)[1]),
    height: Number(/Height:\s+(\d+)/.exec(info)[1]),
  };
}

// Waits for a visible window of the process whose title satisfies `accept`.
export async function waitForWindow(pid, accept, what) {
  return waitUntil(() => visibleWindows(pid).find((id) => {
    try {
      return accept(windowName(id));
    } catch {
      return false;  // gone meanwhile
    }
  }), { what, timeout: 20000 });
}

// Types a path into a GTK file chooser: ctrl+L opens its location field, which is emptied and
// filled slowly enough that its completion does not change the text, then Return.
export function typeLocation(id, path) {
  run('xdotool', ['windowfocus', '--sync', id]);
  run('xdotool', ['key', '--window', id, '--clearmodifiers', 'ctrl+l']);
  run('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'BackSpace']);
  run('xdotool', ['type', '--delay', '120', '--clearmodifiers', path]);
  run('xdotool', ['key', '--clearmodifiers', 'Return']);
}

export function pressKey(id, key) {
  run('xdotool', ['windowfocus', '--sync', id]);
  run('xdotool', ['key', '--clearmodifiers', key]);
}

// Saves a picture of the whole screen.
export function screenshot(file) {
  run('import', ['-window', 'root', file]);
}

// A picture of one window as it is on the screen now: a PNG file's bytes.
export function capture(id) {
  return execFileSync('import', ['-window', id, 'png:-'],
    { env: process.env, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 << 20 });
}

// Puts the X pointer at a place of the screen.
export function movePointer(x, y) {
  run('xdotool', ['mousemove', String(x), String(y)]);
}
