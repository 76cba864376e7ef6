// Smoke check of the WebDriver build: WebKitWebDriver starts the real program in a fresh
// temporary working directory and XDG environment, a script calls Greet through the page's
// bindings, and the window is checked for its title and size.
//
//   cmake --preset e2e && cmake --build --preset e2e
//   xvfb-run -a node e2e/smoke.mjs          (or with DISPLAY set to a running X server)
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, Capabilities } from 'selenium-webdriver';

const here = new URL('.', import.meta.url).pathname;
const binary = resolve(process.env.LUMOSET_BINARY ?? join(here, '../build/e2e/src/shell/lumoset'));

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

async function waitForDriver(port, driverProcess) {
  for (let i = 0; i < 100; i += 1) {
    if (driverProcess.exitCode !== null) throw new Error('WebKitWebDriver ended early');
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      if (res.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`ok - ${message}`);
}

const work = mkdtempSync(join(tmpdir(), 'lumoset-smoke-'));
const env = {
  ...process.env,
  HOME: work,
  XDG_CONFIG_HOME: join(work, 'xdg/config'),
  XDG_DATA_HOME: join(work, 'xdg/data'),
  XDG_CACHE_HOME: join(work, 'xdg/cache'),
  XDG_DATA_DIRS: join(work, 'xdg/data-dirs'),
  XDG_CONFIG_DIRS: join(work, 'xdg/config-dirs'),
  // GTK still needs the system's settings schemas, which live under the data dirs.
  GSETTINGS_SCHEMA_DIR: '/usr/share/glib-2.0/schemas',
  // No shader cache in a directory that is removed at the end.
  MESA_SHADER_CACHE_DISABLE: 'true',
};
const port = await freePort();
const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { cwd: work, env, stdio: 'inherit' });
let driver;
try {
  await waitForDriver(port, driverProcess);
  const caps = new Capabilities();
  caps.setBrowserName('lumoset');
  caps.set('webkitgtk:browserOptions', { binary, args: [] });
  driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(caps).build();

  await driver.wait(() => driver.executeScript('return !!(window.lumoset && window.lumoset.main)'), 20000);
  const greeting = await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1];' +
    'window.lumoset.main.App.Greet("World").then(done, (e) => done("rejected: " + e));');
  check(greeting === "Hello World, It's show time!", `Greet answers through the real bindings: ${greeting}`);
  check(existsSync(join(work, 'conf.json')) && statSync(join(work, 'conf.json')).size === 0,
    'conf.json of 0 bytes was created in the working directory');
  check((await driver.getTitle()) === 'Lumoset', 'the page is titled Lumoset');
  const rect = await driver.manage().window().getRect();
  check(rect.width === 800 && rect.height === 500, `the window is 800 x 500 (${rect.width} x ${rect.height})`);

  // The page stays home: navigation elsewhere and new windows are refused.
  const home = await driver.getCurrentUrl();
  check(home.startsWith('lumoset://localhost/'), `the page is served from lumoset://localhost/ (${home})`);
  await driver.executeScript('window.location.href = "file:///etc/hostname";');
  await driver.sleep(500);
  check((await driver.getCurrentUrl()) === home, 'navigation to another scheme is refused');
  check(await driver.executeScript('return window.open("lumoset://localhost/") === null'),
    'no new window opens');
} finally {
  if (driver) await driver.quit().catch(() => {});
  driverProcess.kill('SIGTERM');
  if (driverProcess.exitCode === null) await new Promise((r) => driverProcess.once('exit', r));
  // The web view's helper processes may still be writing their caches as they end.
  rmSync(work, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
}
