// A fresh place for one run of the program, as a new user on a new machine would have it:
// an empty working directory, a home and XDG directories of its own whose mimeapps.list names
// a fake default browser, and fake browsers that record how they were started.
//
//   root/
//     work dir/          the program's working directory: conf.json and data/ appear here
//                        (a blank in the name, so paths handed to browsers carry one)
//     home/, xdg/...     HOME and the XDG directories
//     browsers/          fake browsers: google-chrome, firefox, msedge.exe, not-executable
//     launches/          one <pid>.args file per fake browser start: argv[0], then each argument
//     logs/              the program's standard output and error, per session
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { waitUntil } from './wait.mjs';

export function shellQuote(text) {
  return `'${String(text).replaceAll("'", `'\\''`)}'`;
}

function fakeBrowserScript(launches) {
  return [
    '#!/bin/sh',
    '# A stand-in browser: records its argument vector, one word a line, and ends.',
    `out=${shellQuote(launches)}/$$`,
    'printf \'%s\\n\' "$0" "$@" > "$out.partial" && mv "$out.partial" "$out.args"',
    '',
  ].join('\n');
}

export class Sandbox {
  // defaultBrowser: the file name under browsers/ that the desktop's default-applications
  // files name for web links, or null for a machine without a default browser.
  constructor({ defaultBrowser = 'google-chrome' } = {}) {
    this.root = mkdtempSync(join(tmpdir(), 'lumoset-e2e-'));
    this.running = [];
    this.work = join(this.root, 'work dir');
    this.home = join(this.root, 'home');
    this.browsersDir = join(this.root, 'browsers');
    this.launchesDir = join(this.root, 'launches');
    this.logsDir = join(this.root, 'logs');
    const xdg = join(this.root, 'xdg');
    const dirs = {
      XDG_CONFIG_HOME: join(xdg, 'config'),
      XDG_DATA_HOME: join(xdg, 'data'),
      XDG_CACHE_HOME: join(xdg, 'cache'),
      XDG_CONFIG_DIRS: join(xdg, 'config-dirs'),
      XDG_DATA_DIRS: join(xdg, 'data-dirs'),
    };
    for (const dir of [this.work, this.home, this.browsersDir, this.launchesDir, this.logsDir,
      ...Object.values(dirs), join(dirs.XDG_DATA_HOME, 'applications')]) {
      mkdirSync(dir, { recursive: true });
    }
    // The system's shared data that GTK needs (the MIME database, icon themes, settings
    // schemas), but none of its desktop entries or default-applications files.
    for (const shared of ['mime', 'icons', 'themes', 'glib-2.0']) {
      if (existsSync(join('/usr/share', shared))) symlinkSync(join('/usr/share', shared), join(dirs.XDG_DATA_DIRS, shared));
    }

    this.browsers = {};
    for (const name of ['google-chrome', 'firefox', 'msedge.exe']) {
      const path = join(this.browsersDir, name);
      writeFileSync(path, fakeBrowserScript(this.launchesDir), { mode: 0o755 });
      this.browsers[name] = path;
    }
    // Browsers that hold their profile: a fake whose Chromium-style lock says it runs until it
    // is ended, and Debian's real Chromium and Firefox (Chromium runs as root only without its
    // sandbox; neither may reach out to the network on start).
    mkdirSync(join(this.browsersDir, 'locking'));
    const locking = join(this.browsersDir, 'locking', 'google-chrome');
    writeFileSync(locking, [
      '#!/bin/sh',
      '# A stand-in browser that locks its profile as Chromium does and runs until it is ended.',
      'for a in "$@"; do case "$a" in --user-data-dir=*) dir="${a#--user-data-dir=}";; esac; done',
      'ln -s "$(uname -n)-$$" "$dir/SingletonLock"',
      "trap 'exit 0' TERM",
      'while :; do sleep 0.2; done',
      '',
    ].join('\n'), { mode: 0o755 });
    this.browsers['locking-chrome'] = locking;
    // Kept apart from the fakes, whose names the file dialog test types and completes.
    mkdirSync(join(this.browsersDir, 'real'));
    const chromium = join(this.browsersDir, 'real', 'chromium');
    writeFileSync(chromium, [
      '#!/bin/sh',
      'exec /usr/bin/chromium --no-sandbox --no-first-run --no-default-browser-check --disable-gpu \\',
      '  --disable-background-networking --disable-component-update --disable-sync --password-store=basic "$@"',
      '',
    ].join('\n'), { mode: 0o755 });
    this.browsers.chromium = chromium;
    const firefox = join(this.browsersDir, 'real', 'firefox-esr');
    // No session bus here: Firefox would start one of its own that outlives it. Headless, so
    // that its window, placed where no window manager decides, does not cover the program's.
    writeFileSync(firefox,
      '#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS=disabled: exec /usr/bin/firefox-esr --no-remote --headless "$@"\n',
      { mode: 0o755 });
    this.browsers['firefox-esr'] = firefox;

    this.browsers['not-executable'] = join(this.browsersDir, 'not-executable');
    writeFileSync(this.browsers['not-executable'], 'not a program\n', { mode: 0o644 });

    if (defaultBrowser) {
      const exec = this.browsers[defaultBrowser];
      writeFileSync(join(dirs.XDG_DATA_HOME, 'applications', 'fake-browser.desktop'), [
        '[Desktop Entry]', 'Type=Application', 'Name=Fake Browser',
        `Exec=${exec} %u`, 'MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;', '',
      ].join('\n'));
      writeFileSync(join(dirs.XDG_CONFIG_HOME, 'mimeapps.list'), [
        '[Default Applications]', 'x-scheme-handler/http=fake-browser.desktop',
        'text/html=fake-browser.desktop', '',
      ].join('\n'));
    }

    const inherited = {};
    for (const name of ['PATH', 'DISPLAY', 'LANG', 'LC_ALL', 'TZ']) {
      if (process.env[name] !== undefined) inherited[name] = process.env[name];
    }
    this.env = {
      ...inherited,
      HOME: this.home,
      ...dirs,
      // No shader cache written as the temporary directory is being removed.
      MESA_SHADER_CACHE_DISABLE: 'true',
      // GTK's own settings (the file dialog's size and the like) stay in memory: written
      // through dconf, they would land in the directory after it was removed.
      GSETTINGS_BACKEND: 'memory',
    };
    // Without a default browser the machine has no x-www-browser alternative either: the
    // program's PATH is an empty folder.
    if (!defaultBrowser) {
      this.env.PATH = join(this.root, 'empty-path');
      mkdirSync(this.env.PATH);
    }
  }

  path(...parts) {
    return join(this.work, ...parts);
  }

  readText(...parts) {
    return readFileSync(this.path(...parts), 'utf8');
  }

  readJson(...parts) {
    return JSON.parse(this.readText(...parts));
  }

  // The argument vectors of the fake browser starts since the last clearLaunches().
  launches() {
    return readdirSync(this.launchesDir)
      .filter((name) => name.endsWith('.args'))
      .map((name) => readFileSync(join(this.launchesDir, name), 'utf8').split('\n').slice(0, -1));
  }

  clearLaunches() {
    rmSync(this.launchesDir, { recursive: true, force: true });
    mkdirSync(this.launchesDir);
  }

  async waitForLaunch(what = 'a browser start') {
    return waitUntil(() => {
      const all = this.launches();
      return all.length > 0 ? all : undefined;
    }, { what });
  }

  // Programs started in this sandbox register here to be ended by dispose().
  track(closeable) {
    this.running.push(closeable);
  }

  // Ends every program started in the sandbox and removes it (kept with LUMOSET_E2E_KEEP=1).
  async dispose() {
    for (const program of this.running.splice(0).reverse()) await program.close();
    if (process.env.LUMOSET_E2E_KEEP === '1') return;
    // The web view's helper processes may still be writing their caches as they end.
    rmSync(this.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}
