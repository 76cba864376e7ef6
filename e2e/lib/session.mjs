// Runs the real program, either driven through WebKitWebDriver (openSession) or started
// directly (startDirect), in a sandbox's working directory and environment. Each run writes
// its standard output and error to files of its own under the sandbox's logs/.
//
// A program WebKitWebDriver starts runs in a process group of its own, whose id it writes
// before anything else: closing the session, or the test process ending however it ends, kills
// that group, whether the driver is still there, has gone, or never got its session (a program
// that hangs before it shows its window).
import { spawn } from 'node:child_process';
import { existsSync, openSync, readFileSync, writeFileSync, closeSync } from 'node:fs';
import { createServer } from 'node:net';
import { constants } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, Capabilities } from 'selenium-webdriver';
import { ensureDisplay } from './display.mjs';
import { shellQuote } from './sandbox.mjs';
import { waitUntil } from './wait.mjs';
import { survivingResets } from './servers.mjs';
import { killGroupOnExit, killGroup } from './processes.mjs';

const here = new URL('.', import.meta.url).pathname;
export const BINARY = resolve(process.env.LUMOSET_BINARY ?? join(here, '../../build/default/src/app/automated/lumoset'));

let runs = 0;

// A command's path through the tests' own PATH: the sandbox's PATH may hold none of them.
function onPath(command) {
  for (const dir of (process.env.PATH ?? '').split(':')) {
    if (dir.startsWith('/') && existsSync(join(dir, command))) return join(dir, command);
  }
  return command;
}

function freePort() {
  return new Promise((done, fail) => {
    const server = survivingResets(createServer());
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function processEnded(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((r) => child.once('exit', r));
}

class Logs {
  constructor(sandbox, label) {
    runs += 1;
    this.stdoutPath = join(sandbox.logsDir, `${runs}-${label}.stdout`);
    this.stderrPath = join(sandbox.logsDir, `${runs}-${label}.stderr`);
  }

  stderr() {
    return existsSync(this.stderrPath) ? readFileSync(this.stderrPath, 'utf8') : '';
  }

  stdout() {
    return existsSync(this.stdoutPath) ? readFileSync(this.stdoutPath, 'utf8') : '';
  }

  // The shell's log lines ("INF | ", "WAR | ", "ERR | " ...) on standard error; GTK's own
  // diagnostics are left out.
  logLines() {
    return this.stderr().split('\n').filter((line) => /^[A-Z]{3} \| /.test(line));
  }

  async waitForStderr(text, what = JSON.stringify(text)) {
    return waitUntil(() => this.stderr().includes(text), { what: `${what} on standard error` });
  }
}

// How long WebKitWebDriver may take to have its session with a program that has started: one
// that takes longer hangs, and is ended.
const SESSION_TIMEOUT = 45000;

// One program started by WebKitWebDriver. WebKitWebDriver starts the "browser" binary itself,
// so the binary it is given is a small script that enters the working directory and execs the
// program in a session (and process group) of its own, with its output going to the log files,
// after the program's pid, which is that group's id, has been written.
export class Session extends Logs {
  // args: a command line for the program (the window it opens then is the one driven, such as
  // the link picker of `open URL`); ready: a script that answers true once its page is there
  // (by default, once the home view is).
  static async open(sandbox, { args = [], ready } = {}) {
    const session = new Session(sandbox, args, ready);
    sandbox.track(session);
    await session.start();
    return session;
  }

  constructor(sandbox, args = [], ready = undefined) {
    super(sandbox, 'webdriver');
    this.sandbox = sandbox;
    this.args = args;
    this.ready = ready;
    this.pidPath = join(sandbox.root, `${runs}.pid`);
    this.statusPath = join(sandbox.root, `${runs}.status`);
    this.wrapper = join(sandbox.root, `${runs}-lumoset.sh`);
  }

  // The program's exit status once it has ended by itself (undefined until then).
  exitStatus() {
    return existsSync(this.statusPath) ? Number(readFileSync(this.statusPath, 'utf8')) : undefined;
  }

  async start() {
    const display = await ensureDisplay();
    const output = `>>${shellQuote(this.stdoutPath)} 2>>${shellQuote(this.stderrPath)}`;
    // setsid makes the session; the shell it runs notes its own pid and becomes the program.
    const program = [onPath('setsid'), '-w', '/bin/sh', '-c', 'echo $$ > "$0" && exec "$@"', this.pidPath, BINARY]
      .map(shellQuote).join(' ');
    writeFileSync(this.wrapper, [
      '#!/bin/sh',
      `cd ${shellQuote(this.sandbox.work)} || exit 1`,
      // With a command line the program's status is kept: the script waits for it.
      ...(this.args.length === 0
        ? [`exec ${program} "$@" ${output}`]
        : [`${program} "$@" ${output} &`, 'wait $!', `echo $? > ${shellQuote(this.statusPath)}`]),
      '',
    ].join('\n'), { mode: 0o755 });

    const port = await freePort();
    const driverLog = openSync(join(this.sandbox.logsDir, `${runs}-WebKitWebDriver.log`), 'a');
    // In a process group of its own with the script it starts, until the script has made the
    // program's: ending that group ends a script that has not yet got so far.
    this.driverProcess = spawn(onPath('WebKitWebDriver'), [`--port=${port}`], {
      cwd: this.sandbox.root,
      env: { ...this.sandbox.env, DISPLAY: display },
      stdio: ['ignore', driverLog, driverLog],
      detached: true,
    });
    closeSync(driverLog);
    this.forgetDriver = killGroupOnExit(this.driverProcess.pid);
    await waitUntil(async () => {
      if (this.driverProcess.exitCode !== null) throw new Error('WebKitWebDriver ended early');
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      return res.ok;
    }, { what: 'WebKitWebDriver to listen', timeout: 20000 });

    const caps = new Capabilities();
    caps.setBrowserName('lumoset');
    caps.set('webkitgtk:browserOptions', { binary: this.wrapper, args: this.args });
    // The program's group is known as soon as it has one, so that a session that never comes
    // still ends the program.
    const watch = setInterval(() => this.programPid(), 20);
    try {
      let timer;
      const session = new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();
      // Given up on, it fails later, when its driver is ended.
      session.catch(() => {});
      this.driver = await Promise.race([session, new Promise((_, fail) => {
        timer = setTimeout(() => fail(new Error(
          `WebKitWebDriver had no session with the program within ${SESSION_TIMEOUT} ms`)), SESSION_TIMEOUT);
      })]).finally(() => clearTimeout(timer));
    } finally {
      clearInterval(watch);
    }
    this.programPid();
    await this.waitForPage();
  }

  // The program's pid (its process group's id) once it has written it; from then on the group
  // is killed when the test process ends.
  programPid() {
    if (this.pid === undefined && existsSync(this.pidPath)) {
      const pid = Number(readFileSync(this.pidPath, 'utf8'));
      if (pid > 0) {
        this.pid = pid;
        this.forgetProgram = killGroupOnExit(pid);
      }
    }
    return this.pid;
  }

  // The home view has been created: its root element is in the document.
  async waitForPage() {
    if (this.ready) {
      await waitUntil(() => this.driver.executeScript(this.ready), { what: 'the page', timeout: 20000 });
      return;
    }
    await waitUntil(() => this.driver.executeScript(
      'return !!(window.lumoset && window.lumoset.main && document.querySelector(".main"))'),
    { what: 'the home view', timeout: 20000 });
  }

  // Once only: a group ended once is not signalled again, whose id may by then be another's.
  async close() {
    if (this.closed) return;
    this.closed = true;
    if (this.driver) await this.driver.quit().catch(() => {});
    if (this.driverProcess) {
      this.driverProcess.kill('SIGTERM');
      await processEnded(this.driverProcess);
      // With the driver gone nothing starts the script any more: one it started and that has
      // not yet made the program's group ends with the driver's.
      killGroup(this.driverProcess.pid);
      this.forgetDriver();
    }
    // The program itself and what else runs in its group, if WebKitWebDriver left them
    // running (or has gone without ending them).
    if (this.programPid()) {
      killGroup(this.pid);
      this.forgetProgram();
    }
  }
}

// The program started directly, as from a terminal, with its own standard streams.
export class DirectRun extends Logs {
  // args: the command line after the program's name; cwd: the working directory.
  static async start(sandbox, { env = {}, args = [], cwd = sandbox.work } = {}) {
    const display = await ensureDisplay();
    const run = new DirectRun(sandbox);
    sandbox.track(run);
    const out = openSync(run.stdoutPath, 'a');
    const err = openSync(run.stderrPath, 'a');
    run.child = spawn(BINARY, args, {
      cwd,
      // A variable given as undefined is left out of the program's environment.
      env: Object.fromEntries(Object.entries({ ...sandbox.env, DISPLAY: display, ...env })
        .filter(([, value]) => value !== undefined)),
      stdio: ['ignore', out, err],
    });
    closeSync(out);
    closeSync(err);
    run.pid = run.child.pid;
    run.exited = new Promise((r) => {
      run.child.once('exit', (code, signal) => r({ code, signal }));
    });
    return run;
  }

  constructor(sandbox) {
    super(sandbox, 'direct');
  }

  // Sends a signal and answers how the program ended: { code, signal }.
  async kill(signal) {
    if (this.child.exitCode === null && this.child.signalCode === null) this.child.kill(signal);
    return this.exited;
  }

  async close() {
    await this.kill('SIGKILL');
  }
}

// The program run with a command line to its end, as a script runs it: nothing on its standard
// input, and no display unless env gives one (a browser it starts may need one). Answers
// { status, stdout, stderr }; a run that does not end within timeout milliseconds is killed
// and fails.
export function runCommand(sandbox, args, { timeout = 60000, cwd = sandbox.work, env: extra = {} } = {}) {
  const env = { ...sandbox.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  Object.assign(env, extra);
  return new Promise((done, fail) => {
    const child = spawn(BINARY, args, { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      fail(new Error(`lumoset ${args.join(' ')} did not end within ${timeout} ms`));
    }, timeout);
    child.on('error', fail);
    child.on('close', (code, signal) => {
      clearTimeout(timer);
      done({
        status: code ?? 128 + constants.signals[signal],
        stdout: Buffer.concat(out).toString('utf8'),
        stderr: Buffer.concat(err).toString('utf8'),
      });
    });
  });
}
