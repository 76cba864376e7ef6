// The X display the tests run on: the one in DISPLAY, or a private Xvfb started for this test
// process when there is none (stopped when the process ends).
import { spawn } from 'node:child_process';

export const SCREEN = { width: 1280, height: 800 };

let started;

function startXvfb() {
  return new Promise((resolve, reject) => {
    // -displayfd: Xvfb picks a free display number and writes it to descriptor 3 once it
    // accepts connections.
    const server = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    let number = '';
    let errors = '';
    server.stderr.on('data', (chunk) => { errors += chunk; });
    server.stdio[3].on('data', (chunk) => {
      number += chunk;
      if (number.includes('\n')) resolve({ server, display: `:${number.trim()}` });
    });
    server.once('error', reject);
    server.once('exit', (code) => reject(new Error(`Xvfb ended with status ${code}: ${errors}`)));
  });
}

// Makes sure DISPLAY names a running X server and answers it.
export async function ensureDisplay() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (!started) {
    started = startXvfb().then(({ server, display }) => {
      server.stdio[3].destroy();
      server.stderr.destroy();
      server.unref();
      process.on('exit', () => server.kill('SIGTERM'));
      process.env.DISPLAY = display;
      return display;
    });
  }
  return started;
}
