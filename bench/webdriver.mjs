// A small WebDriver client, enough to start a program under WebKitWebDriver, run scripts in
// its page and end it. Speaks the W3C protocol over HTTP on the loopback address only.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.on('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export class WebDriverSession {
  // Starts WebKitWebDriver, then a session that launches `binary` as the application named
  // `name`, in working directory `cwd` with environment `env`.
  static async start({ binary, name, cwd, env }) {
    const port = await freePort();
    const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
      cwd,
      env,
      stdio: ['ignore', 'ignore', 'inherit'],
    });
    const session = new WebDriverSession(driver, `http://127.0.0.1:${port}`);
    try {
      for (let i = 0; ; i += 1) {
        if (driver.exitCode !== null) throw new Error('WebKitWebDriver ended early');
        try {
          if ((await fetch(`${session.base}/status`)).ok) break;
        } catch {
          // not listening yet
        }
        if (i === 200) throw new Error('WebKitWebDriver did not start');
        await sleep(50);
      }
      const created = await session.command('POST', '/session', {
        capabilities: {
          alwaysMatch: { browserName: name, 'webkitgtk:browserOptions': { binary, args: [] } },
        },
      });
      session.id = created.sessionId;
      await session.command('POST', `/session/${session.id}/timeouts`, { script: 600000 });
      return session;
    } catch (e) {
      await session.end();
      throw e;
    }
  }

  constructor(driver, base) {
    this.driver = driver;
    this.base = base;
    this.id = null;
  }

  async command(method, path, body) {
    const res = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await res.json();
    if (!res.ok) {
      const v = answer.value ?? {};
      throw new Error(`WebDriver ${method} ${path}: ${v.error ?? res.status}: ${v.message ?? ''}`);
    }
    return answer.value;
  }

  // Runs the function body in the page and answers what it returns.
  execute(script, args = []) {
    return this.command('POST', `/session/${this.id}/execute/sync`, { script, args });
  }

  // Runs the function body in the page; it answers by calling its last argument.
  executeAsync(script, args = []) {
    return this.command('POST', `/session/${this.id}/execute/async`, { script, args });
  }

  // Clicks an element answered by execute(), as the user's pointer would.
  click(element) {
    const id = element['element-6066-11e4-a52e-4f735466cecf'];
    return this.command('POST', `/session/${this.id}/element/${id}/click`, {});
  }

  // Types the text into an element answered by execute(), as the keyboard would: the element
  // takes the focus and gets a key press for each character (WebDriver's special keys, such as
  // '\uE003' for Backspace, included).
  type(element, text) {
    const id = element['element-6066-11e4-a52e-4f735466cecf'];
    return this.command('POST', `/session/${this.id}/element/${id}/value`, { text });
  }

  // Polls the script until it returns a truthy value.
  async waitFor(script, timeoutMs = 120000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script).catch(() => false);
      if (value) return value;
      if (Date.now() > until) throw new Error(`timed out waiting for: ${script}`);
      await sleep(100);
    }
  }

  async end() {
    if (this.id) {
      await this.command('DELETE', `/session/${this.id}`).catch(() => {});
      this.id = null;
    }
    if (this.driver.exitCode === null) {
      this.driver.kill('SIGTERM');
      await new Promise((r) => this.driver.once('exit', r));
    }
  }
}
