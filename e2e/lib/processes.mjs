// The browsers a test started, found through /proc by the profile directory their arguments
// name, so that none outlives the test.
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';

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
