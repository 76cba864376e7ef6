// The window started again and again under WebKitWebDriver with a session bus, as every other
// file starts it: each start shows the home view, and none leaves a run of the program behind,
// even when its driver has been killed or the test process ends without closing its session.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { rmSync } from 'node:fs';
import { describe, test } from 'node:test';
import { BINARY, Session, waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, programProcesses } from './lib/processes.mjs';
import { startSessionBus } from './lib/session_bus.mjs';

const STARTS = 30;

// Fails unless no run of the program is left in `dir` within a few seconds (a killed process
// is gone once its parent has collected it); what is left is killed, so that it does not
// outlive the test either.
async function assertNoProgramLeft(dir, what) {
  try {
    await waitUntil(() => programProcesses(BINARY, dir).length === 0, { timeout: 10000, what });
  } catch (error) {
    const left = programProcesses(BINARY, dir);
    killAll(left);
    throw new Error(`${error.message}: processes ${left.join(', ')} still ran`, { cause: error });
  }
}

describe('starting the window under WebKitWebDriver', () => {
  scenario(`the home view shows at each of ${STARTS} starts with a session bus, and no run is left`,
    { timeout: 20 * 60000 }, async ({ sandbox }) => {
      const bus = startSessionBus();
      sandbox.env.DBUS_SESSION_BUS_ADDRESS = bus.address;
      const failed = [];
      try {
        for (let start = 1; start <= STARTS; start += 1) {
          const session = new Session(sandbox);
          sandbox.track(session);
          try {
            await session.start();
          } catch (error) {
            failed.push(`start ${start}: ${error.message.split('\n')[0]}`);
          }
          await session.close();
          await assertNoProgramLeft(sandbox.root, `start ${start}'s program to end`);
        }
      } finally {
        bus.stop();
      }
      assert.deepEqual(failed, [], `${failed.length} of ${STARTS} starts did not show the home view`);
    });

  scenario('a start whose driver is killed before it has its session leaves no run once closed', async ({ sandbox }) => {
    const session = new Session(sandbox);
    sandbox.track(session);
    const starting = session.start();
    starting.catch(() => {});
    // The program has started (its pid written, the shell before it replaced by it) and, stopped,
    // will never answer: a start that hangs. Then the driver goes.
    const pid = await waitUntil(() => programProcesses(BINARY, sandbox.root)[0], { what: 'the program to start' });
    process.kill(pid, 'SIGSTOP');
    session.driverProcess.kill('SIGKILL');
    await assert.rejects(starting);
    await session.close();
    await assertNoProgramLeft(sandbox.root, 'the stopped program to be ended');
  });

  // The test process's own end, with a session it never closed: by exit, and by a signal, which
  // still ends it as that signal does.
  for (const { how, end, ended } of [
    { how: 'exits', end: 'process.exit(3)', ended: { code: 3, signal: null } },
    { how: 'is ended by SIGTERM', end: "process.kill(process.pid, 'SIGTERM')", ended: { code: null, signal: 'SIGTERM' } },
  ]) {
    test(`a test process that ${how} with a session open leaves no run of the program`, { timeout: 120000 }, async () => {
      const lib = new URL('./lib/', import.meta.url).pathname;
      const script = [
        `import { Sandbox, Session } from ${JSON.stringify(`${lib}index.mjs`)};`,
        'const sandbox = new Sandbox();',
        'console.log(sandbox.root);',
        'await Session.open(sandbox);',
        "console.log('open');",
        // Held open as a test's timers and sockets would: only the ending itself ends it.
        'setInterval(() => {}, 1000);',
        `${end};`,
      ].join('\n');
      const child = spawn(process.execPath, ['--input-type=module', '-e', script],
        { env: { ...process.env }, stdio: ['ignore', 'pipe', 'inherit'] });
      let output = '';
      child.stdout.on('data', (chunk) => { output += chunk; });
      const how = await new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
      const [root, opened] = output.trim().split('\n');
      try {
        assert.equal(opened, 'open', `the test process opened its session (it ended ${JSON.stringify(how)})`);
        assert.deepEqual(how, ended);
        await assertNoProgramLeft(root, 'the program of the ended test process to end');
      } finally {
        if (root?.startsWith('/')) rmSync(root, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
      }
    });
  }
});
