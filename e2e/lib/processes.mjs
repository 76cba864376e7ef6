// The browsers a test started, found through /proc by the profile directory their arguments
// name, and the program's own processes, by its folder and working directory, so that none
// outlives the test.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from 'node:fs';
import { dirname } from 'node:path';

// Processes of this machine whose arguments name the profile directory, zombies left out.
export function processesUsing(profile) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) continue;
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').some((arg) => arg.includes(profile))) {
        found.push(Number(pid));
      }
    } catch {
      // ended while being looked at
    }
  }
  return found;
}

export function killAll(pids) {
  for (const pid of pids) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

// Processes of this machine that name the directory in their arguments or run in it (a
// detached helper such as a shared instance's supervisor, which names only its workspace),
// zombies left out.
export function processesBelow(dir) {
  const found = new Set(processesUsing(dir));
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) continue;
      const cwd = readlinkSync(`/proc/${pid}/cwd`);
      if (cwd === dir || cwd.startsWith(`${dir}/`)) found.add(Number(pid));
    } catch {
      // ended while being looked at
    }
  }
  return [...found];
}

// Kills a process group with SIGKILL; one that has ended is no error.
export function killGroup(id) {
  try {
    process.kill(-id, 'SIGKILL');
  } catch {
    // the whole group has ended
  }
}

// Process groups killed when the test process ends: at its exit, or on a signal that would end
// it, after which the signal ends it as it would have.
const groupsToKill = new Set();
let endingWatched = false;

function killGroupsLeft() {
  for (const id of groupsToKill) killGroup(id);
  groupsToKill.clear();
}

function watchEnding() {
  if (endingWatched) return;
  endingWatched = true;
  process.on('exit', killGroupsLeft);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      killGroupsLeft();
      process.kill(process.pid, signal);
    });
  }
}

// Kills the group `id` when the test process ends unless the function answered is called first
// (once the group has been ended otherwise).
export function killGroupOnExit(id) {
  watchEnding();
  groupsToKill.add(id);
  return () => groupsToKill.delete(id);
}

// Processes that run the program `binary` (or another program of its folder, which it may
// become) in the directory `dir` or below it, zombies left out: a test's own runs of the
// program, and none of another test running the same build at the same time.
export function programProcesses(binary, dir) {
  const folder = realpathSync(dirname(binary));
  const found = [];
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z')) continue;
      if (dirname(readlinkSync(`/proc/${pid}/exe`)) !== folder) continue;
      const cwd = readlinkSync(`/proc/${pid}/cwd`);
      if (cwd === dir || cwd.startsWith(`${dir}/`)) found.push(Number(pid));
    } catch {
      // ended while being looked at
    }
  }
  return found;
}
