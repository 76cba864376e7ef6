// Runs every benchmark and prints one table: each figure of Lumoset against its floor measured
// in the same run, as a ratio of medians over repeated runs, with its goal beside it.
// bench/run.sh builds what this needs and gives it a display and a session bus; run that.
//
//   node bench/run.mjs [--runs N] [--big-runs N] [--rounds N] [--launch-runs N] [--before DIR]
//                      [--listing-runs N] [--idle-settle-seconds N] [--idle-seconds N]
//                      [--breakdown-runs N] [--scroll-runs N] [--search-runs N]
//                      [--only window,breakdown,scroll,search,calls,backend,idle,links,transfer,shared]
//                      [--link-runs N] [--transfer-mb N] [--shared-mb N] [--table FILE]
//
// --before DIR names the build directory of an earlier version of the program (the `bench`
// preset of another checkout): its start-up, memory and 1,000-instance figures, its export
// and import, and its lumoset open with a rule, are measured in the same runs, alternating with
// this one's and the floor's.
//
// Raw samples go to bench/results/<date>.json (not kept in git).
/* global window, document, requestAnimationFrame -- for the functions that run in the page */
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { startDav } from '../e2e/lib/dav.mjs';
import { makeProfileTree } from './profile_tree.mjs';
import { WebDriverSession } from './webdriver.mjs';

const here = new URL('.', import.meta.url).pathname;
const repo = resolve(here, '..');
const plain = join(repo, 'build/bench');
const automated = join(repo, 'build/bench-webdriver');

// The program in a build directory: src/app/ since the programs have a folder of their own,
// src/shell/ in the builds of earlier versions (--before).
function programIn(build) {
  const program = join(build, 'src/app/lumoset');
  const earlier = join(build, 'src/shell/lumoset');
  return existsSync(program) || !existsSync(earlier) ? program : earlier;
}

const options = {
  runs: 9, 'big-runs': 3, rounds: 5, 'launch-runs': 301, 'listing-runs': 31, 'breakdown-runs': 5, 'scroll-runs': 2, 'search-runs': 15, before: '', only: 'window,breakdown,scroll,search,calls,backend,idle,links,transfer,shared', 'link-runs': 31, 'transfer-mb': 500, 'shared-mb': 200, table: '', 'idle-settle-seconds': 120, 'idle-seconds': 60,
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (!(name in options) || i + 1 >= process.argv.length) throw new Error(`unknown option ${process.argv[i]}`);
  options[name] = typeof options[name] === 'string' ? process.argv[i + 1] : Number(process.argv[i + 1]);
}
const parts = new Set(options.only.split(','));

// ---- statistics ----

const sorted = (values) => [...values].sort((a, b) => a - b);
const median = (values) => {
  const s = sorted(values);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const percentile = (values, p) => {
  const s = sorted(values);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};

// ---- the scratch tree: a home of its own and the working directories ----

const scratch = mkdtempSync(join(tmpdir(), 'lumoset-bench-'));
const home = join(scratch, 'home');
const env = {
  ...process.env,
  HOME: home,
  XDG_CONFIG_HOME: join(home, '.config'),
  XDG_DATA_HOME: join(home, '.local/share'),
  XDG_CACHE_HOME: join(home, '.cache'),
  XDG_STATE_HOME: join(home, '.local/state'),
};
mkdirSync(env.XDG_CONFIG_HOME, { recursive: true });
// A steady caret: a focused text box (the picker's search box) would otherwise change the
// window's picture every half second, and it would never be taken as settled.
mkdirSync(join(env.XDG_CONFIG_HOME, 'gtk-3.0'));
writeFileSync(join(env.XDG_CONFIG_HOME, 'gtk-3.0/settings.ini'), '[Settings]\ngtk-cursor-blink=false\n');

// A working directory whose current workspace "bench" holds the given instances and names the
// small executable as a Chrome browser.
function workingDirectory(name, instances) {
  const dir = join(scratch, name);
  const workspace = join(dir, 'data/bench');
  mkdirSync(workspace, { recursive: true });
  writeFileSync(join(dir, 'conf.json'), '{"Path":"","lastWorkspace":"bench"}');
  const browser = join(plain, 'bench/tiny_program');
  writeFileSync(join(workspace, 'workspace.json'),
    JSON.stringify({ browserPath: browser, browserType: 'chrome', workspace: 'bench' }));
  for (const instance of instances) mkdirSync(join(workspace, instance));
  return dir;
}

const smallHome = workingDirectory('home-3', ['alpha', 'beta', 'gamma']);
const manyInstances = (count) =>
  Array.from({ length: count }, (_, i) => `instance-${String(i + 1).padStart(String(count).length, '0')}`);
const bigHome = workingDirectory('home-1000', manyInstances(1000));
const hugeHome = workingDirectory('home-10000', manyInstances(10000));
// Three instances named as the 10,000 are: a character typed into the search box lets part of
// either list through.
const numberedHome = workingDirectory('home-3-numbered', manyInstances(3));
const floorDir = join(scratch, 'floor');
mkdirSync(floorDir);

function run(command, args, cwd) {
  return new Promise((done, fail) => {
    const child = spawn(command, args, { cwd, env, stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => { errors += d; });
    child.on('error', fail);
    child.on('exit', (code) => done({ code, errors }));
  });
}

// ---- start-up and memory: the window watched through the X server ----

let watchNumber = 0;
async function watch(binary, cwd, timeoutMs) {
  watchNumber += 1;
  const out = join(scratch, `watch-${watchNumber}.json`);
  const { errors } = await run(join(plain, 'bench/window_watch'),
    ['--settle', '2000', '--idle', '10', '--timeout', String(timeoutMs), out, '--', binary], cwd);
  let result;
  try {
    result = JSON.parse(readFileSync(out, 'utf8'));
  } catch {
    throw new Error(`window_watch gave no result for ${binary}: ${errors.trim()}`);
  }
  if (!result.ok) throw new Error(`${binary}: ${result.failure}`);
  return result;
}

// watch() for a command line, and for the window that the running process owner shows.
async function watchArgs(command, cwd, timeoutMs, owner) {
  watchNumber += 1;
  const out = join(scratch, `watch-${watchNumber}.json`);
  const { errors } = await run(join(plain, 'bench/window_watch'),
    ['--settle', '2000', '--idle', '10', '--timeout', String(timeoutMs), ...(owner ? ['--window-of', String(owner)] : []),
      out, '--', ...command], cwd);
  let result;
  try {
    result = JSON.parse(readFileSync(out, 'utf8'));
  } catch {
    throw new Error(`window_watch gave no result for ${command.join(' ')}: ${errors.trim()}`);
  }
  if (!result.ok) throw new Error(`${command.join(' ')}: ${result.failure}`);
  return result;
}

const lumosetPlain = programIn(plain);
const floorPlain = join(plain, 'bench/floor_window');

function log(text) {
  process.stderr.write(`${text}\n`);
}

async function startupAndMemory() {
  const before = options.before ? programIn(resolve(options.before)) : null;
  const subjects = { floor: floorPlain, lumoset: lumosetPlain, ...(before ? { before } : {}) };
  const names = Object.keys(subjects);
  log(`start-up and memory: ${options.runs} runs each of ${names.join(', ')}, alternating`);
  // One unmeasured run each: caches and the web view's data directories exist afterwards.
  for (const name of names) await watch(subjects[name], name === 'floor' ? floorDir : smallHome, 60000);
  const runs = Object.fromEntries(names.map((name) => [name, []]));
  for (let i = 0; i < options.runs; i += 1) {
    const order = names.map((_, k) => names[(i + k) % names.length]);
    for (const name of order) runs[name].push(await watch(subjects[name], name === 'floor' ? floorDir : smallHome, 60000));
    log(`  run ${i + 1}: ${names.map((name) => `${name} ${runs[name].at(-1).drawnMs.toFixed(0)} ms`).join(', ')}`);
  }
  const big = [];
  const bigBefore = [];
  const huge = [];
  log(`home view with 1,000 instances: ${options['big-runs']} runs${before ? ' each' : ''}`);
  for (let i = 0; i < options['big-runs']; i += 1) {
    big.push(await watch(lumosetPlain, bigHome, 180000));
    if (before) bigBefore.push(await watch(before, bigHome, 180000));
    log(`  run ${i + 1}: ${big.at(-1).drawnMs.toFixed(0)} ms${before ? `, before ${bigBefore.at(-1).drawnMs.toFixed(0)} ms` : ''}`);
  }
  log(`home view with 10,000 instances: ${options['big-runs']} runs`);
  for (let i = 0; i < options['big-runs']; i += 1) {
    huge.push(await watch(lumosetPlain, hugeHome, 300000));
    log(`  run ${i + 1}: ${huge.at(-1).drawnMs.toFixed(0)} ms`);
  }
  return { ...runs, big, bigBefore, huge };
}

// ---- start-up inside the page: the page's own marks, read through WebDriver ----

// When a process started, in milliseconds since the epoch (to the kernel's 10 ms tick).
function processStartEpochMs(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const ticks = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]);
  const boot = Number(/^btime (\d+)$/m.exec(readFileSync('/proc/stat', 'utf8'))[1]);
  return boot * 1000 + ticks * 10;
}

function childPids(pid) {
  try {
    return readFileSync(`/proc/${pid}/task/${pid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
  } catch {
    return [];
  }
}

// Runs in the page: its marks, the document's load and the files it fetched, in ms since the
// page's time origin, and the time origin itself.
function pageTimeline() {
  const nav = performance.getEntriesByType('navigation')[0];
  return {
    origin: performance.timeOrigin,
    marks: performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]),
    paints: performance.getEntriesByType('paint').map((p) => [p.name, p.startTime]),
    navigation: nav ? { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive,
      domContentLoaded: nav.domContentLoadedEventEnd, load: nav.loadEventEnd } : null,
    resources: performance.getEntriesByType('resource').map((r) => [r.name.replace(/^.*\//, ''), r.startTime, r.responseEnd]),
  };
}

async function pageTimelineRun() {
  const session = await WebDriverSession.start({
    binary: join(automated, 'src/app/lumoset'), name: 'lumoset', cwd: smallHome, env,
  });
  try {
    const program = childPids(session.driver.pid)
      .find((pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('src/app/lumoset'));
    if (!program) throw new Error('the program\'s process was not found');
    const started = processStartEpochMs(program);
    await session.waitFor("return performance.getEntriesByName('lumoset:table painted').length > 0");
    const t = await session.execute(`return (${pageTimeline.toString()})()`);
    const offset = t.origin - started;  // the page's time 0, after the process start
    const at = {};
    at['time origin (navigation start)'] = offset;
    for (const [name, time] of t.resources) at[`fetched ${name}`] = offset + time;
    if (t.navigation) {
      at['document interactive'] = offset + t.navigation.domInteractive;
      at['DOMContentLoaded done'] = offset + t.navigation.domContentLoaded;
      at['load done'] = offset + t.navigation.load;
    }
    for (const [name, time] of t.paints) at[name] = offset + time;
    for (const [name, time] of t.marks) at[name.replace(/^lumoset:/, '')] = offset + time;
    return at;
  } finally {
    await session.end();
  }
}

async function startupBreakdown() {
  log(`start-up inside the page: ${options['breakdown-runs']} runs of the automated build`);
  const runs = [];
  for (let i = 0, failures = 0; i < options['breakdown-runs']; i += 1) {
    try {
      runs.push(await pageTimelineRun());
      log(`  run ${i + 1}: table painted ${runs.at(-1)['table painted'].toFixed(0)} ms after the process start`);
    } catch (e) {
      // WebKitWebDriver now and then drops a session right after the last one ended.
      if ((failures += 1) > 3) throw e;
      log(`  run ${i + 1} failed (${e.message}); again`);
      i -= 1;
      await new Promise((r) => setTimeout(r, 2000));
    }
  }
  return runs;
}

// ---- 10,000 instances: scrolling the table, and a row reached by scrolling ----

// Runs in the page: scrolls the window from the top to the bottom, nine tenths of a screen at a
// time, each step once the last has been drawn. Answers each step's time from the scroll to the
// frame after the one that showed it, and the longest time between two frames.
async function scrollThrough(done) {
  const frame = () => new Promise((r) => requestAnimationFrame(() => r(performance.now())));
  const steps = [];
  let longest = 0;
  window.scrollTo(0, 0);
  await frame();
  let last = await frame();
  const end = () => document.documentElement.scrollHeight - window.innerHeight;
  while (window.scrollY < end() - 1) {
    const start = performance.now();
    window.scrollBy(0, Math.round(window.innerHeight * 0.9));
    await frame();
    const drawn = await frame();
    steps.push(drawn - start);
    longest = Math.max(longest, drawn - last);
    last = drawn;
  }
  const names = [...document.querySelectorAll('.instance_table .instance_name')].map((e) => e.textContent);
  done({ steps, longest, last: names.at(-1) });
}

// Runs in the page: the times of the next start made from the page, kept in window.benchStart:
// the click, the StartInstance message sent, and the page acting on its answer (the status read
// that follows a successful start is the next message it sends). The bindings are frozen; the
// message handler they post through is looked up at each call, so it is wrapped instead.
function watchStart() {
  const handler = window.webkit.messageHandlers.lumoset;
  const original = handler.postMessage;
  window.benchStart = null;
  let clicked = null;
  let called = null;
  let name = null;
  document.addEventListener('click', () => { clicked = performance.now(); }, { capture: true, once: true });
  handler.postMessage = (text) => {
    const message = JSON.parse(text);
    if (message.name.endsWith('.StartInstance')) {
      called = performance.now();
      name = message.args[0];
    } else if (called !== null && window.benchStart === null && message.name.endsWith('.InstanceStatusChanges')) {
      window.benchStart = { clicked, called, answered: performance.now(), name };
      handler.postMessage = original;
    }
    return original.call(handler, text);
  };
  return handler.postMessage !== original;
}

async function scrollAndStart() {
  log('10,000 instances: scrolling the table and starting rows reached by scrolling');
  const session = await WebDriverSession.start({
    binary: join(automated, 'src/app/lumoset'), name: 'lumoset', cwd: hugeHome, env,
  });
  try {
    await session.waitFor("return performance.getEntriesByName('lumoset:table painted').length > 0", 300000);
    await new Promise((r) => setTimeout(r, 2000));
    const scrolls = [];
    for (let i = 0; i < options['scroll-runs']; i += 1) {
      scrolls.push(await session.executeAsync(`(${scrollThrough.toString()})(arguments[arguments.length - 1]);`));
      log(`  scroll ${i + 1}: ${scrolls.at(-1).steps.length} steps, median ${median(scrolls.at(-1).steps).toFixed(0)} ms, ` +
        `longest frame gap ${scrolls.at(-1).longest.toFixed(0)} ms, last row ${scrolls.at(-1).last}`);
    }
    // Rows at a quarter, half, three quarters and the end of the table, each reached by
    // scrolling there, then started with a click on its 启动.
    const clicks = [];
    for (const fraction of [0.25, 0.5, 0.75, 1]) {
      await session.executeAsync(`
        const done = arguments[arguments.length - 1];
        window.scrollTo(0, (document.documentElement.scrollHeight - window.innerHeight) * ${fraction});
        requestAnimationFrame(() => requestAnimationFrame(() => done()));`);
      const button = await session.execute(`
        const rows = [...document.querySelectorAll('.instance_table .el-table__row')];
        const inView = rows.filter((r) => { const b = r.getBoundingClientRect(); return b.top >= 0 && b.bottom <= window.innerHeight; });
        const row = inView.at(-1);
        return [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === '启动');`);
      if (!await session.execute(`return (${watchStart.toString()})()`)) throw new Error('the message handler cannot be wrapped');
      await session.click(button);
      const t = await session.waitFor('return window.benchStart', 30000);
      clicks.push(t);
      log(`  ${t.name}: click to answer ${(t.answered - t.clicked).toFixed(0)} ms, call to answer ${(t.answered - t.called).toFixed(0)} ms`);
    }
    // The same call made by a script in the same page, for comparison.
    const direct = await session.executeAsync(
      `(${callLoop.toString()})(100, 20, () => window.lumoset.main.HomeEvent.StartInstance("instance-00001"), ` +
        `${JSON.stringify('{"code":200,"msg":"success","data":null}')}, arguments[arguments.length - 1]);`);
    return { scrolls, clicks, direct };
  } finally {
    await session.end();
  }
}

// ---- the search box: a keystroke to the table drawn, 10,000 instances against 3 ----

// Runs in the page: the time of the next key pressed (the event's own time stamp), kept in
// window.benchKey.
function watchKey() {
  window.benchKey = null;
  document.addEventListener('keydown', (event) => {
    // The event's time stamp is on the page's clock; an engine that gives the epoch's instead
    // is read at the listener.
    window.benchKey = event.timeStamp > 1e12 ? performance.now() : event.timeStamp;
  }, { capture: true, once: true });
}

// Runs in the page (polled): once the table searched after that key has been painted, the key's
// time, the page's own marks of the table rendered and the frame painted (utils/timeline.js,
// the last of each), and the rows made.
function searchDrawn() {
  const key = window.benchKey;
  const painted = performance.getEntriesByName('lumoset:search painted', 'mark')[0];
  const filtered = performance.getEntriesByName('lumoset:search filtered', 'mark')[0];
  if (key === null || !painted || !filtered || filtered.startTime < key || painted.startTime < filtered.startTime) return null;
  const rows = [...document.querySelectorAll('.instance_table .instance_name')].map((e) => e.textContent);
  return { key, filtered: filtered.startTime, painted: painted.startTime, rows: rows.length, first: rows[0] ?? '' };
}

// One key typed into the search box of the session's page, through WebDriver as a keyboard
// would: answers its times once the table it leads to has been painted.
async function keystroke(session, key) {
  const box = await session.execute("return document.querySelector('.instance_search input')");
  await session.execute(`(${watchKey.toString()})()`);
  await session.type(box, key);
  return session.waitFor(`return (${searchDrawn.toString()})()`, 30000);
}

async function searchTyping() {
  log(`search box: ${options['search-runs']} keystrokes each with 10,000 and 3 instances, alternating`);
  const subjects = [
    { name: 'huge', cwd: hugeHome, count: 10000 },
    { name: 'small', cwd: numberedHome, count: 3 },
  ];
  const results = { huge: [], small: [] };
  for (const s of subjects) {
    s.session = await WebDriverSession.start({ binary: join(automated, 'src/app/lumoset'), name: 'lumoset', cwd: s.cwd, env });
  }
  try {
    for (const s of subjects) {
      await s.session.waitFor("return performance.getEntriesByName('lumoset:table painted').length > 0", 300000);
    }
    // The reads that follow the listing (status, details, the sort) have come back.
    await new Promise((r) => setTimeout(r, 3000));
    for (let i = 0; i < options['search-runs']; i += 1) {
      const order = i % 2 === 0 ? subjects : [...subjects].reverse();
      for (const s of order) {
        // "2": instance-2 of the three; some 3,400 of the 10,000.
        const typed = await keystroke(s.session, '2');
        const cleared = await keystroke(s.session, '\uE003');
        if (cleared.rows === 0 || typed.rows === 0) throw new Error(`${s.name}: the search showed no rows`);
        results[s.name].push({ ...typed, cleared });
      }
      log(`  run ${i + 1}: ${subjects.map((s) => `${s.name} ${(results[s.name].at(-1).painted - results[s.name].at(-1).key).toFixed(0)} ms`).join(', ')}`);
    }
  } finally {
    for (const s of subjects) await s.session.end();
  }
  return results;
}

// ---- call round trip: 1,000 sequential calls from the page in the real window ----

// Runs in the page. The page's clock (performance.now) ticks in whole milliseconds in WebKit,
// longer than one call takes, so the clock is read after every call and gives: the time of
// each single call (to the millisecond), and the time of each run of `batch` consecutive
// calls divided by `batch` (to 1/batch of a millisecond).
async function callLoop(count, batch, call, expected, done) {
  const single = [];
  const perCall = [];
  let batchStart = performance.now();
  let last = batchStart;
  let wrong = null;
  for (let i = 0; i < count; i += 1) {
    const answer = await call();
    const now = performance.now();
    single.push(now - last);
    last = now;
    if (wrong === null && JSON.stringify(answer) !== expected) wrong = JSON.stringify(answer);
    if ((i + 1) % batch === 0) {
      perCall.push((now - batchStart) / batch);
      batchStart = now;
    }
  }
  done({ single, perCall, wrong });
}

async function callRoundTrip() {
  log(`call round trip: ${options.rounds} rounds of 1,000 calls each, alternating`);
  const subjects = [
    {
      name: 'floor',
      binary: join(automated, 'bench/floor_window'),
      app: 'lumoset-floor',
      cwd: floorDir,
      ready: "return typeof window.floorEcho === 'function'",
      operation: 'window.floorEcho("bench")',
      expected: '"bench"',
    },
    {
      name: 'lumoset',
      binary: join(automated, 'src/app/lumoset'),
      app: 'lumoset',
      cwd: smallHome,
      // The home view has made its own calls and drawn its table.
      ready: "return document.querySelectorAll('.instance_table .el-table__row').length === 3",
      operation: 'window.lumoset.main.HomeEvent.GetCurrWorkspace()',
      expected: '{"code":200,"msg":"success","data":"bench"}',
    },
  ];
  const results = { floor: [], lumoset: [] };
  for (const s of subjects) {
    s.session = await WebDriverSession.start({ binary: s.binary, name: s.app, cwd: s.cwd, env });
  }
  try {
    for (const s of subjects) await s.session.waitFor(s.ready);
    await new Promise((r) => setTimeout(r, 1000));
    for (let round = 0; round < options.rounds; round += 1) {
      const order = round % 2 === 0 ? subjects : [...subjects].reverse();
      for (const s of order) {
        const r = await s.session.executeAsync(
          `(${callLoop.toString()})(1000, 20, () => ${s.operation}, ` +
            `${JSON.stringify(s.expected)}, arguments[arguments.length - 1]);`);
        if (r.wrong !== null) throw new Error(`${s.name}: unexpected answer ${r.wrong}`);
        results[s.name].push(r);
      }
      log(`  round ${round + 1}: floor ${median(results.floor.at(-1).perCall).toFixed(3)} ms, ` +
        `lumoset ${median(results.lumoset.at(-1).perCall).toFixed(3)} ms (per call, runs of 20)`);
    }
    // StartInstance from the page, for comparison with the launch figure measured in a small
    // process: here the process that forks is the whole program.
    results.startInstance = [];
    for (let round = 0; round < options.rounds; round += 1) {
      const r = await subjects[1].session.executeAsync(
        `(${callLoop.toString()})(100, 20, () => window.lumoset.main.HomeEvent.StartInstance("alpha"), ` +
          `${JSON.stringify('{"code":200,"msg":"success","data":null}')}, arguments[arguments.length - 1]);`);
      if (r.wrong !== null) throw new Error(`StartInstance: unexpected answer ${r.wrong}`);
      results.startInstance.push(r);
    }
  } finally {
    for (const s of subjects) await s.session.end();
  }
  return results;
}

// ---- launch and listing: the operations called in one process ----

async function backend() {
  log('launch and listing');
  const out = join(scratch, 'backend.json');
  const { code, errors } = await run(join(plain, 'bench/backend_bench'),
    [out, join(scratch, 'backend'), join(plain, 'bench/tiny_program'),
      String(options['launch-runs']), String(options['listing-runs']), '10000'], scratch);
  if (code !== 0) throw new Error(`backend_bench failed: ${errors.trim()}`);
  return JSON.parse(readFileSync(out, 'utf8'));
}

// ---- idle: the program left alone with 1,000 instances on show ----

// CPU time (user + system, in clock ticks) of a process and every process below it.
function treeTicks(root) {
  const parentOf = new Map();
  const ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parentOf.set(Number(name), Number(fields[1]));
      ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
    } catch {
      // ended while being read
    }
  }
  let total = 0;
  for (const [pid, t] of ticks) {
    for (let p = pid; p > 1; p = parentOf.get(p)) {
      if (p === root) {
        total += t;
        break;
      }
      if (!parentOf.has(p)) break;
    }
  }
  return total;
}

// Starts the binary in cwd, lets it draw and settle, then measures the share of one core its
// processes use over the idle window; the status column keeps following the profiles
// meanwhile. The settling time covers what the web process does once after a big page has
// been built (seen here: about 0.6 s of CPU some 60 to 70 s after the start).
async function idleShare(binary, cwd) {
  const child = spawn(binary, [], { cwd, env, stdio: 'ignore' });
  try {
    await new Promise((done) => setTimeout(done, options['idle-settle-seconds'] * 1000));
    const hz = 100;  // USER_HZ on Linux
    const before = treeTicks(child.pid);
    const start = performance.now();
    await new Promise((done) => setTimeout(done, options['idle-seconds'] * 1000));
    const ticks = treeTicks(child.pid) - before;
    return (ticks / hz) / ((performance.now() - start) / 1000);
  } finally {
    child.kill('SIGTERM');
    await new Promise((done) => (child.exitCode !== null ? done() : child.once('exit', done)));
  }
}

// ---- the table ----

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const ms = (v) => (v >= 100 ? `${v.toFixed(0)} ms` : v >= 10 ? `${v.toFixed(1)} ms` : `${v.toFixed(2)} ms`);
const us = (v) => (v >= 1000 ? ms(v / 1000) : `${v.toFixed(0)} µs`);

// ---- links: lumoset open with a rule, and the picker ----

const linkBrowser = join(plain, 'bench/link_browser');

// A working directory whose workspace "links" names link_browser as its Chrome, with the given
// instances; with a rule, links to example.com open in the first of them.
function linkHome(name, instances, withRule) {
  const dir = join(scratch, name);
  const workspace = join(dir, 'data/links');
  mkdirSync(workspace, { recursive: true });
  writeFileSync(join(dir, 'conf.json'), '{"Path":"","lastWorkspace":"links"}');
  writeFileSync(join(workspace, 'workspace.json'),
    JSON.stringify({ browserPath: linkBrowser, browserType: 'chrome', workspace: 'links' }));
  for (const instance of instances) mkdirSync(join(workspace, instance));
  if (withRule) writeFileSync(join(dir, 'links.json'), JSON.stringify([{ host: 'example.com', workspace: 'links', instance: instances[0] }]));
  return dir;
}

// Milliseconds from just before the spawn of command to the moment link_browser began (its
// own record), once it has recorded the link.
async function timeToBrowser(command, args, cwd, url) {
  const record = join(scratch, 'link-record');
  rmSync(record, { force: true });
  const started = process.hrtime.bigint();
  const child = spawn(command, args, { cwd, env: { ...env, BENCH_LINK_RECORD: record }, stdio: 'ignore' });
  const ended = new Promise((done) => child.on('exit', (code) => done(code)));
  const deadline = Date.now() + 20000;
  while (!existsSync(record)) {
    if (Date.now() > deadline) throw new Error(`${command} ${args.join(' ')}: the browser got no link`);
    await new Promise((r) => setTimeout(r, 1));
  }
  const [ns, link] = readFileSync(record, 'utf8').split('\n');
  if (link !== url) throw new Error(`the browser got ${link}, not ${url}`);
  const code = await ended;
  if (code !== 0) throw new Error(`${command} ${args.join(' ')} ended with status ${code}`);
  return Number(BigInt(ns) - started) / 1e6;
}

function visibleWindowOf(pid) {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
}

async function links() {
  const url = 'https://www.example.com/page';
  const ruled = linkHome('links-rule', ['alpha'], true);
  const profile = join(ruled, 'data/links/alpha');
  const before = options.before ? programIn(resolve(options.before)) : null;
  log(`links: lumoset open with a rule${before ? ', the same before' : ''} against link_browser started directly, ` +
    `${options['link-runs']} runs each, alternating`);
  await timeToBrowser(lumosetPlain, ['open', url], ruled, url);  // unmeasured: caches
  if (before) await timeToBrowser(before, ['open', url], ruled, url);
  const ruleOpen = [];
  const ruleOpenBefore = [];
  const direct = [];
  for (let i = 0; i < options['link-runs']; i += 1) {
    ruleOpen.push(await timeToBrowser(lumosetPlain, ['open', url], ruled, url));
    if (before) ruleOpenBefore.push(await timeToBrowser(before, ['open', url], ruled, url));
    direct.push(await timeToBrowser(linkBrowser, [`--user-data-dir=${profile}`, url], ruled, url));
  }

  const picking = linkHome('links-picker', ['alpha', 'beta', 'gamma'], false);
  log(`links: the picker cold and the home view cold, ${options.runs} runs each, alternating`);
  await watch(lumosetPlain, picking, 60000);
  const homeCold = [];
  const pickerCold = [];
  for (let i = 0; i < options.runs; i += 1) {
    homeCold.push(await watch(lumosetPlain, picking, 60000));
    pickerCold.push(await watchArgs([lumosetPlain, 'open', url], picking, 60000));
    log(`  run ${i + 1}: home ${homeCold.at(-1).drawnMs.toFixed(0)} ms, picker ${pickerCold.at(-1).drawnMs.toFixed(0)} ms`);
  }

  log(`links: the picker with the window open, ${options.runs} runs`);
  const window = spawn(lumosetPlain, [], { cwd: picking, env, stdio: 'ignore' });
  const pickerHot = [];
  try {
    const deadline = Date.now() + 60000;
    while (!visibleWindowOf(window.pid)) {
      if (Date.now() > deadline) throw new Error('the home window was not shown');
      await new Promise((r) => setTimeout(r, 50));
    }
    await new Promise((r) => setTimeout(r, 3000));  // settled
    await watchArgs([lumosetPlain, 'open', url], picking, 60000, window.pid);  // unmeasured
    for (let i = 0; i < options.runs; i += 1) {
      pickerHot.push(await watchArgs([lumosetPlain, 'open', url], picking, 60000, window.pid));
      log(`  run ${i + 1}: ${pickerHot.at(-1).drawnMs.toFixed(0)} ms`);
    }
  } finally {
    window.kill('SIGTERM');
    await new Promise((r) => (window.exitCode !== null ? r() : window.once('exit', r)));
  }
  return { ruleOpen, ruleOpenBefore, direct, homeCold, pickerCold, pickerHot };
}

// ---- transfer: a profile exported to an archive and imported again, against tar ----

// The floor's compressor, as the program's archives are written
// (src/platform/libarchive/tree_archive_entries.cpp): zstd level 3, one compression thread beside
// the one that reads the files, no checksum of the content (libarchive writes none); tar in name
// order, as the program writes its entries.
const transferCompressor = 'zstd -3 -T1 --no-check';
const transferSeed = 23;
// Unpacking, tar does no more than the program: the files get the owner who unpacks them, their
// modes through the umask, and the time they are written (the program sets neither owners nor
// times, and tar run as root would otherwise set all three on every file).
const transferUnpackOptions = ['--no-same-owner', '--no-same-permissions', '-m'];

// Milliseconds from the spawn of command to its end; it must succeed.
async function timed(command, args, cwd) {
  const started = process.hrtime.bigint();
  const { code, errors } = await run(command, args, cwd);
  const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
  if (code !== 0) throw new Error(`${command} ${args.join(' ')} ended with status ${code}: ${errors.trim()}`);
  return elapsed;
}

// Every command is measured with the same page cache: the tree and the archives it reads are
// there (made or read just before, and by one run of each before the measured ones), and
// nothing written by an earlier command is still waiting to be written (a sync before each).
async function transfer() {
  const bytes = options['transfer-mb'] * 1e6;
  const dir = workingDirectory('home-transfer', []);
  const profile = join(dir, 'data/bench/profile');
  log(`transfer: making a ${options['transfer-mb']} MB profile (seed ${transferSeed})`);
  const tree = makeProfileTree(profile, bytes, transferSeed);
  log(`  ${tree.files} files, ${(tree.bytes / 1e6).toFixed(0)} MB, ${(tree.randomBytes / 1e6).toFixed(0)} MB of it in random files`);
  const before = options.before ? programIn(resolve(options.before)) : null;
  const programs = { lumoset: lumosetPlain, ...(before ? { before } : {}) };
  const archiveOf = (who) => join(scratch, `transfer-${who}.tar.zst`);
  const importedOf = (who) => join(dir, `data/bench/copy-${who}`);
  const unpacked = join(scratch, 'transfer-tar-out');
  const clean = (path) => rmSync(path, { recursive: true, force: true });
  const exportBy = async (who) => {
    clean(archiveOf(who));
    execFileSync('sync');
    if (who !== 'tar') return timed(programs[who], ['export', 'profile', archiveOf(who)], dir);
    const tar = await timed('tar', ['--sort=name', '-I', transferCompressor, '-cf', archiveOf(who), '-C', profile, '.'], dir);
    // The program's archive is on disk when it answers (fsync before the rename); so is this.
    const synced = await timed('sync', [archiveOf(who)], dir);
    return { tar, synced };
  };
  const importBy = async (who) => {
    clean(importedOf(who));
    clean(unpacked);
    if (who === 'tar') mkdirSync(unpacked);
    execFileSync('sync');
    if (who !== 'tar') return timed(programs[who], ['import', archiveOf(who), `copy-${who}`], dir);
    return timed('tar', [...transferUnpackOptions, '-I', 'zstd -d', '-xf', archiveOf(who), '-C', unpacked], dir);
  };
  const subjects = [...Object.keys(programs), 'tar'];
  log('  warm-up: one run of each, not counted');
  for (const who of subjects) await exportBy(who);
  for (const who of subjects) await importBy(who);
  const results = { tree, exportTar: [], exportTarSynced: [], importTar: [] };
  for (const who of Object.keys(programs)) {
    results[`export-${who}`] = [];
    results[`import-${who}`] = [];
  }
  log(`  ${options.runs} runs of each, alternating`);
  for (let i = 0; i < options.runs; i += 1) {
    // Each one first in turn.
    const order = subjects.map((_, k) => subjects[(i + k) % subjects.length]);
    for (const who of order) {
      const t = await exportBy(who);
      if (who !== 'tar') results[`export-${who}`].push(t);
      else {
        results.exportTar.push(t.tar);
        results.exportTarSynced.push(t.tar + t.synced);
      }
    }
    for (const who of order) {
      const t = await importBy(who);
      if (who !== 'tar') results[`import-${who}`].push(t);
      else results.importTar.push(t);
    }
    const program = (kind) => Object.keys(programs).map((who) => `${who} ${ms(results[`${kind}-${who}`].at(-1))}`).join(', ');
    log(`  run ${i + 1}: export ${program('export')}, tar ${ms(results.exportTarSynced.at(-1))} ` +
      `(tar alone ${ms(results.exportTar.at(-1))}); import ${program('import')}, tar ${ms(results.importTar.at(-1))}`);
  }
  results.archiveBytes = Object.fromEntries(subjects.map((who) => [who, statSync(archiveOf(who)).size]));
  for (const who of subjects) {
    clean(archiveOf(who));
    clean(importedOf(who));
  }
  clean(unpacked);
  clean(profile);
  return results;
}

// ---- shared: a shared instance that changed on the server, opened on another machine ----

// Machine A puts a profile on the WebDAV server (Apache's mod_dav on loopback, the end-to-end
// tests' helper) through its supervisor; machine B, whose copy is one version behind, starts
// the instance: the lease, the record read, the archive brought down, checked and unpacked
// safely, the older copy to the trash, up to the browser started (the small executable that
// ends at once: a real browser's own start would dominate) and the command's answer. Against
// curl fetching the same archive from the same server and tar unpacking it, as the transfer's
// floor unpacks. After each start of B, B's supervisor sends the profile up again (not
// measured, waited for), so the server's version is raised and B's known one set back.
const sharedUser = 'bench';
const sharedPassword = 'bench-shared-password';

async function shared() {
  const bytes = options['shared-mb'] * 1e6;
  const dav = await startDav({ user: sharedUser, password: sharedPassword, folders: ['team'] });
  const machines = { a: workingDirectory('home-shared-a', []), b: workingDirectory('home-shared-b', []) };
  const workspaceOf = (m) => join(machines[m], 'data/bench');
  for (const m of Object.keys(machines)) {
    writeFileSync(join(workspaceOf(m), 'remote.json'), JSON.stringify({ url: dav.url, user: sharedUser }));
  }
  // No secret store asked (and none started by the session bus): the password from the environment.
  const sharedEnv = { ...env, LUMOSET_REMOTE_PASSWORD: sharedPassword, DBUS_SESSION_BUS_ADDRESS: 'disabled:' };
  const timedShared = async (args, cwd) => {
    const started = process.hrtime.bigint();
    const { code, errors } = await new Promise((done, fail) => {
      const child = spawn(lumosetPlain, args, { cwd, env: sharedEnv, stdio: ['ignore', 'ignore', 'pipe'] });
      let text = '';
      child.stderr.on('data', (d) => { text += d; });
      child.on('error', fail);
      child.on('exit', (status) => done({ code: status, errors: text }));
    });
    const elapsed = Number(process.hrtime.bigint() - started) / 1e6;
    if (code !== 0) throw new Error(`lumoset ${args.join(' ')} ended with status ${code}: ${errors.trim()}`);
    return elapsed;
  };
  const syncOf = (m) => {
    const path = join(workspaceOf(m), 'sync.json');
    return existsSync(path) ? JSON.parse(readFileSync(path, 'utf8')).instances?.profile : undefined;
  };
  // The supervisor's upload after a start, and its lease let go.
  const uploaded = async (m, version) => {
    const giveUp = Date.now() + 300000;
    for (;;) {
      const one = syncOf(m);
      if (one && !('lockToken' in one) && one.version >= version) return one.version;
      if (Date.now() > giveUp) throw new Error(`machine ${m}'s upload of version ${version}: ${JSON.stringify(one)}`);
      await new Promise((r) => setTimeout(r, 50));
    }
  };
  const trash = join(env.XDG_DATA_HOME, 'Trash');
  const netrc = join(scratch, 'shared-netrc');
  writeFileSync(netrc, `machine 127.0.0.1 login ${sharedUser} password ${sharedPassword}\n`, { mode: 0o600 });
  const fetched = join(scratch, 'shared-fetched.tar.zst');
  const unpacked = join(scratch, 'shared-tar-out');
  const archiveUrl = `${dav.url}profile/profile.tar.zst`;
  try {
    log(`shared: making a ${options['shared-mb']} MB profile (seed ${transferSeed}) on machine A`);
    const tree = makeProfileTree(join(workspaceOf('a'), 'profile'), bytes, transferSeed);
    log(`  ${tree.files} files, ${(tree.bytes / 1e6).toFixed(0)} MB; machine A sends it up`);
    await timedShared(['start', 'profile'], machines.a);
    let version = await uploaded('a', 1);
    const results = { tree, lumoset: [], curl: [], tar: [], floor: [] };
    const bStart = async () => {
      // B's copy is older than the server's: the version it knows set back by one.
      const known = JSON.parse(readFileSync(join(workspaceOf('b'), 'sync.json'), 'utf8'));
      known.instances.profile.version = version - 1;
      writeFileSync(join(workspaceOf('b'), 'sync.json'), JSON.stringify(known));
      rmSync(trash, { recursive: true, force: true });
      execFileSync('sync');
      const t = await timedShared(['start', 'profile'], machines.b);
      version = await uploaded('b', version + 1);
      return t;
    };
    const floor = async () => {
      rmSync(fetched, { force: true });
      rmSync(unpacked, { recursive: true, force: true });
      mkdirSync(unpacked);
      execFileSync('sync');
      const curl = await timed('curl', ['-sSf', '--netrc-file', netrc, '-o', fetched, archiveUrl], scratch);
      const tar = await timed('tar', [...transferUnpackOptions, '-I', 'zstd -d', '-xf', fetched, '-C', unpacked], scratch);
      return { curl, tar };
    };
    log('  warm-up: machine B\'s first start (its first copy) and one of each, not counted');
    await timedShared(['start', 'profile'], machines.b);
    version = await uploaded('b', version + 1);
    await bStart();
    await floor();
    log(`  ${options.runs} runs of each, alternating`);
    for (let i = 0; i < options.runs; i += 1) {
      const order = i % 2 ? ['floor', 'lumoset'] : ['lumoset', 'floor'];
      for (const who of order) {
        if (who === 'lumoset') results.lumoset.push(await bStart());
        else {
          const { curl, tar } = await floor();
          results.curl.push(curl);
          results.tar.push(tar);
          results.floor.push(curl + tar);
        }
      }
      log(`  run ${i + 1}: lumoset start ${ms(results.lumoset.at(-1))}, curl ${ms(results.curl.at(-1))} + tar ${ms(results.tar.at(-1))}`);
    }
    results.archiveBytes = statSync(fetched).size;
    return results;
  } finally {
    rmSync(fetched, { force: true });
    rmSync(unpacked, { recursive: true, force: true });
    rmSync(trash, { recursive: true, force: true });
    for (const dir of Object.values(machines)) rmSync(dir, { recursive: true, force: true });
    await dav.stop();
  }
}

function row(figure, subject, floor, ratio, goal) {
  // Compared as shown, to two decimals: 0.45 / 0.30 is at the goal of 1.5, not a rounding above it.
  const result = goal === null ? 'reported' : Math.round(ratio * 100) <= Math.round(goal * 100) ? 'met' : 'missed';
  return { figure, subject, floor, ratio: ratio.toFixed(2), goal: goal === null ? '—' : `≤ ${goal}`, result };
}

function processPss(runs) {
  const byName = {};
  for (const r of runs) {
    for (const p of r.processes) (byName[p.name] ??= []).push(p.pssKib);
  }
  return Object.entries(byName).map(([name, values]) => `${name} ${mib(median(values))}`).join(', ');
}

const started = new Date();
const loadBefore = loadavg();
const raw = {};
let failed = false;
const rows = [];
const notes = [];

if (parts.has('window')) try {
  raw.window = await startupAndMemory();
  const { floor, lumoset, before, big, bigBefore, huge } = raw.window;
  const drawn = (runs) => median(runs.map((r) => r.drawnMs));
  const pss = (runs) => median(runs.map((r) => r.pssKib));
  rows.push(row(`Start-up: process start to home view drawn (${options.runs} runs)`,
    ms(drawn(lumoset)), ms(drawn(floor)), drawn(lumoset) / drawn(floor), 1.15));
  rows.push(row('Memory: PSS of the program and its web-view processes, home view shown',
    mib(pss(lumoset)), mib(pss(floor)), pss(lumoset) / pss(floor), 1.25));
  const mapped = (runs) => median(runs.map((r) => r.mappedMs));
  notes.push(`window mapped: lumoset ${ms(mapped(lumoset))}, floor ${ms(mapped(floor))} after process start`);
  notes.push(`PSS by process, lumoset: ${processPss(lumoset)}`);
  notes.push(`PSS by process, floor: ${processPss(floor)}`);
  rows.push(row(`Home view with 1,000 instances: process start to drawn (${options['big-runs']} runs), against 3 instances`,
    ms(drawn(big)), ms(drawn(lumoset)), drawn(big) / drawn(lumoset), 1.3));
  rows.push(row('Home view with 1,000 instances: PSS, against 3 instances',
    mib(pss(big)), mib(pss(lumoset)), pss(big) / pss(lumoset), 1.2));
  rows.push(row(`Home view with 10,000 instances: process start to drawn (${options['big-runs']} runs), against 3 instances`,
    ms(drawn(huge)), ms(drawn(lumoset)), drawn(huge) / drawn(lumoset), 2));
  notes.push(`home view with 1,000 instances: drawn ${ms(drawn(big) - drawn(lumoset))} later than with 3; ${processPss(big)}`);
  notes.push(`home view with 10,000 instances: PSS ${mib(pss(huge))}; ${processPss(huge)}`);
  if (before) {
    rows.push(row(`Before (${options.before}): start-up, process start to home view drawn`,
      ms(drawn(before)), ms(drawn(floor)), drawn(before) / drawn(floor), null));
    rows.push(row('Before: memory, PSS with the home view shown',
      mib(pss(before)), mib(pss(floor)), pss(before) / pss(floor), null));
    rows.push(row('Before: home view with 1,000 instances drawn, against 3 instances',
      ms(drawn(bigBefore)), ms(drawn(before)), drawn(bigBefore) / drawn(before), null));
    rows.push(row('Before: home view with 1,000 instances, PSS against 3 instances',
      mib(pss(bigBefore)), mib(pss(before)), pss(bigBefore) / pss(before), null));
    notes.push(`before: window mapped ${ms(mapped(before))} after process start; PSS by process ${processPss(before)}`);
  }
} catch (e) {
  failed = true;
  notes.push(`start-up and memory failed: ${e.message}`);
}

if (parts.has('breakdown')) try {
  raw.breakdown = await startupBreakdown();
  const names = [...new Set(raw.breakdown.flatMap((r) => Object.keys(r)))];
  const medians = names
    .map((name) => [name, median(raw.breakdown.filter((r) => name in r).map((r) => r[name]))])
    .sort((a, b) => a[1] - b[1]);
  notes.push(`start-up inside the page (automated build, ${options['breakdown-runs']} runs, ms after the process start, medians): ` +
    medians.map(([name, t]) => `${name} ${t.toFixed(0)}`).join('; '));
} catch (e) {
  failed = true;
  notes.push(`start-up breakdown failed: ${e.message}`);
}

if (parts.has('scroll')) try {
  raw.scroll = await scrollAndStart();
  const { scrolls, clicks, direct } = raw.scroll;
  const steps = scrolls.flatMap((r) => r.steps);
  rows.push({ figure: `10,000 instances: scrolling top to bottom, a screen at a time (${options['scroll-runs']} times), step to drawn: median, and the longest gap between frames`,
    subject: `${ms(median(steps))}, longest ${ms(Math.max(...scrolls.map((r) => r.longest)))}`, floor: '—', ratio: '—', goal: '—', result: 'reported' });
  const clickTimes = clicks.map((t) => t.answered - t.clicked);
  // The usual call time: StartInstance called by a script in the same page, up to its 99th
  // percentile (1 ms clock).
  const usual = percentile(direct.single, 99);
  rows.push({ figure: `10,000 instances: click on 启动 of a row reached by scrolling, to the page acting on the answer (median of ${clicks.length} rows), against the 99th percentile of StartInstance called by a script in the same page`,
    subject: ms(median(clickTimes)), floor: ms(usual), ratio: (median(clickTimes) / usual).toFixed(2), goal: '≤ 1', result: median(clickTimes) <= usual ? 'met' : 'missed' });
  notes.push(`10,000 instances: rows started by a click: ${clicks.map((t) => `${t.name} ${ms(t.answered - t.clicked)}`).join(', ')}; ` +
    `StartInstance from a script: median ${ms(median(direct.perCall))} per call (runs of 20), 99th percentile ${ms(percentile(direct.single, 99))}`);
} catch (e) {
  failed = true;
  notes.push(`scrolling 10,000 instances failed: ${e.message}`);
}

if (parts.has('search')) try {
  raw.search = await searchTyping();
  const drawnAfter = (runs) => median(runs.map((r) => r.painted - r.key));
  const renderedAfter = (runs) => median(runs.map((r) => r.filtered - r.key));
  const { huge, small } = raw.search;
  rows.push(row(`Search: one character typed into the search box to the table painted, 10,000 instances against 3 (median of ${huge.length})`,
    ms(drawnAfter(huge)), ms(drawnAfter(small)), drawnAfter(huge) / drawnAfter(small), 1.5));
  notes.push(`search box: keystroke to the table rendered (before its frame) ${ms(renderedAfter(huge))} with 10,000, ` +
    `${ms(renderedAfter(small))} with 3; Backspace to painted ${ms(median(huge.map((r) => r.cleared.painted - r.cleared.key)))} ` +
    `and ${ms(median(small.map((r) => r.cleared.painted - r.cleared.key)))}; rows made after "2": ${huge[0].rows} (first ${huge[0].first}) ` +
    `and ${small[0].rows} (first ${small[0].first})`);
} catch (e) {
  failed = true;
  notes.push(`search box failed: ${e.message}`);
}

if (parts.has('idle')) try {
  log(`idle: the program and the floor each measured ${options['idle-seconds']} s, ${options['idle-settle-seconds']} s after their start`);
  const lumoset = await idleShare(lumosetPlain, bigHome);
  const floor = await idleShare(floorPlain, floorDir);
  raw.idle = { lumoset, floor };
  const pct = (v) => `${(v * 100).toFixed(2)} %`;
  rows.push({ figure: 'Idle with 1,000 instances shown: share of one core used by the program and its processes',
    subject: pct(lumoset), floor: pct(floor), ratio: '—', goal: '< 1 %', result: lumoset < 0.01 ? 'met' : 'missed' });
} catch (e) {
  failed = true;
  notes.push(`idle failed: ${e.message}`);
}

if (parts.has('calls')) try {
  raw.calls = await callRoundTrip();
  const { floor, lumoset } = raw.calls;
  const med = (rounds) => median(rounds.map((r) => median(r.perCall)));
  const p99 = (rounds) => median(rounds.map((r) => percentile(r.single, 99)));
  const mean = (rounds) => median(rounds.map((r) => r.single.reduce((a, b) => a + b, 0) / r.single.length));
  rows.push(row(`Call round trip: GetCurrWorkspace against an echo, median per call over runs of 20 (${options.rounds} × 1,000 calls)`,
    ms(med(lumoset)), ms(med(floor)), med(lumoset) / med(floor), 1.5));
  rows.push(row('Call round trip, 99th percentile (1 ms clock)',
    ms(p99(lumoset)), ms(p99(floor)), p99(lumoset) / p99(floor), null));
  notes.push(`call round trip, mean per call: lumoset ${ms(mean(lumoset))}, floor ${ms(mean(floor))}`);
  notes.push(`call round trip, spread over rounds: medians per call lumoset ${lumoset.map((r) => median(r.perCall).toFixed(3)).join(', ')} ms; ` +
    `floor ${floor.map((r) => median(r.perCall).toFixed(3)).join(', ')} ms; ratios ${lumoset.map((r, i) => (median(r.perCall) / median(floor[i].perCall)).toFixed(2)).join(', ')}`);
  notes.push(`StartInstance called from the page in the real window: ${ms(med(raw.calls.startInstance))} ` +
    `per call (median over runs of 20, ${options.rounds} × 100 calls)`);
} catch (e) {
  failed = true;
  notes.push(`call round trip failed: ${e.message}`);
}

if (parts.has('backend')) try {
  raw.backend = await backend();
  const b = raw.backend;
  rows.push(row(`Launch: StartInstance answering, against a bare posix_spawn (${options['launch-runs']} runs)`,
    us(median(b.launch)), us(median(b.launchFloor)), median(b.launch) / median(b.launchFloor), 1.5));
  rows.push(row(`Listing: ListInstance over ${b.instances.toLocaleString('en')} directories, against readdir + byte sort (${options['listing-runs']} runs)`,
    us(median(b.listing)), us(median(b.listingFloor)), median(b.listing) / median(b.listingFloor), 1.5));
  rows.push(row(`Listing with the answer encoded as the page receives it (${b.encodedBytes} bytes)`,
    us(median(b.listingEncoded)), us(median(b.listingFloor)), median(b.listingEncoded) / median(b.listingFloor), null));
} catch (e) {
  failed = true;
  notes.push(`launch and listing failed: ${e.message}`);
}

if (parts.has('links')) try {
  raw.links = await links();
  const l = raw.links;
  const drawn = (runs) => median(runs.map((r) => r.drawnMs));
  rows.push(row(`Links: lumoset open with a rule to the browser started with the link, against the browser started directly (${options['link-runs']} runs)`,
    ms(median(l.ruleOpen)), ms(median(l.direct)), median(l.ruleOpen) / median(l.direct), 1.2));
  if (l.ruleOpenBefore.length > 0) {
    rows.push(row(`Before (${options.before}): lumoset open with a rule, against the browser started directly`,
      ms(median(l.ruleOpenBefore)), ms(median(l.direct)), median(l.ruleOpenBefore) / median(l.direct), null));
  }
  rows.push(row(`Links: lumoset open to the picker drawn, the window open, against the home view's cold start (${options.runs} runs)`,
    ms(drawn(l.pickerHot)), ms(drawn(l.homeCold)), drawn(l.pickerHot) / drawn(l.homeCold), 0.3));
  rows.push(row(`Links: lumoset open to the picker drawn, no window open, against the home view's cold start (${options.runs} runs)`,
    ms(drawn(l.pickerCold)), ms(drawn(l.homeCold)), drawn(l.pickerCold) / drawn(l.homeCold), 1.0));
  notes.push(`links: picker mapped ${ms(median(l.pickerHot.map((r) => r.mappedMs)))} (window open) and ${ms(median(l.pickerCold.map((r) => r.mappedMs)))} (cold) ` +
    `after the command's start; lumoset open with a rule ${ms(percentile(l.ruleOpen, 90))} at the 90th percentile`);
} catch (e) {
  failed = true;
  notes.push(`links failed: ${e.message}`);
}

if (parts.has('transfer')) try {
  raw.transfer = await transfer();
  const t = raw.transfer;
  const rate = (v) => `${ms(v)}, ${(t.tree.bytes / 1e3 / v).toFixed(0)} MB/s`;
  const size = `${(t.tree.bytes / 1e6).toFixed(0)} MB profile (${t.tree.files.toLocaleString('en')} files)`;
  const exportMs = median(t['export-lumoset']);
  const importMs = median(t['import-lumoset']);
  const tarExport = median(t.exportTarSynced);
  const tarImport = median(t.importTar);
  rows.push(row(`Transfer: lumoset export of a ${size}, against tar --sort=name -I '${transferCompressor}' -cf and an fsync of its archive (${options.runs} runs)`,
    rate(exportMs), rate(tarExport), exportMs / tarExport, 1.2));
  rows.push(row('Transfer: lumoset export, against tar alone (its archive not yet on disk)',
    rate(exportMs), rate(median(t.exportTar)), exportMs / median(t.exportTar), null));
  rows.push(row(`Transfer: lumoset import of that archive, against tar ${transferUnpackOptions.join(' ')} -I 'zstd -d' -xf of tar's (${options.runs} runs)`,
    rate(importMs), rate(tarImport), importMs / tarImport, 1.2));
  if (t['export-before']) {
    rows.push(row(`Before (${options.before}): export, against the same floor`,
      rate(median(t['export-before'])), rate(tarExport), median(t['export-before']) / tarExport, null));
    rows.push(row('Before: import, against the same floor',
      rate(median(t['import-before'])), rate(tarImport), median(t['import-before']) / tarImport, null));
  }
  const mb = (v) => `${(v / 1e6).toFixed(1)} MB`;
  notes.push(`transfer: ${(t.tree.randomBytes / 1e6).toFixed(0)} MB of the profile in random files, the rest text or databases partly random; ` +
    `archives ${Object.entries(t.archiveBytes).map(([who, v]) => `${who} ${mb(v)}`).join(', ')}; MB/s are of the profile's bytes (10^6)`);
  const single = (values) => values.map((v) => v.toFixed(0)).join(', ');
  notes.push(`transfer, single runs (ms): export lumoset ${single(t['export-lumoset'])}; tar + fsync ${single(t.exportTarSynced)}; ` +
    `tar alone ${single(t.exportTar)}${t['export-before'] ? `; before ${single(t['export-before'])}` : ''}. ` +
    `Import lumoset ${single(t['import-lumoset'])}; tar ${single(t.importTar)}${t['import-before'] ? `; before ${single(t['import-before'])}` : ''}`);
} catch (e) {
  failed = true;
  notes.push(`transfer failed: ${e.message}`);
}

if (parts.has('shared')) try {
  raw.shared = await shared();
  const t = raw.shared;
  const rate = (v) => `${ms(v)}, ${(t.tree.bytes / 1e3 / v).toFixed(0)} MB/s`;
  const size = `${(t.tree.bytes / 1e6).toFixed(0)} MB profile (${t.tree.files.toLocaleString('en')} files)`;
  const start = median(t.lumoset);
  const floorMs = median(t.floor);
  rows.push(row(`Shared: lumoset start of an instance whose ${size} is newer on the WebDAV server (lease, download, safe unpack, the no-op browser started), against curl of the same archive from the same Apache and tar ${transferUnpackOptions.join(' ')} -I 'zstd -d' -xf (${options.runs} runs)`,
    rate(start), rate(floorMs), start / floorMs, null));
  const single = (values) => values.map((v) => v.toFixed(0)).join(', ');
  notes.push(`shared: archive ${(t.archiveBytes / 1e6).toFixed(1)} MB; single runs (ms): lumoset start ${single(t.lumoset)}; ` +
    `curl ${single(t.curl)}; tar ${single(t.tar)}; medians curl ${ms(median(t.curl))}, tar ${ms(median(t.tar))}`);
} catch (e) {
  failed = true;
  notes.push(`shared failed: ${e.message}`);
}

const header = ['Figure', 'Lumoset', 'Floor', 'Ratio', 'Goal', 'Result'];
const lines = [
  `| ${header.join(' | ')} |`,
  `|${header.map(() => '---').join('|')}|`,
  ...rows.map((r) => `| ${[r.figure, r.subject, r.floor, r.ratio, r.goal, r.result].join(' | ')} |`),
];
const loadAfter = loadavg();
notes.push(`load average: ${loadBefore.map((v) => v.toFixed(2)).join(' ')} before, ` +
  `${loadAfter.map((v) => v.toFixed(2)).join(' ')} after; ${started.toISOString()}`);
const report = `${lines.join('\n')}\n\n${notes.map((n) => `- ${n}`).join('\n')}\n`;
if (options.table) writeFileSync(options.table, report);
else process.stdout.write(report);

const results = join(repo, 'bench/results');
mkdirSync(results, { recursive: true });
const stamp = started.toISOString().replace(/[:.]/g, '-');
writeFileSync(join(results, `${stamp}.json`), JSON.stringify({ options, rows, notes, raw }, null, 1));
writeFileSync(join(results, `${stamp}.md`), report);

rmSync(scratch, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
process.exit(failed ? 1 : 0);
