// The browsers a test started, found through /proc by the profile directory their arguments
// name, so that none outlives the test.
import { readFileSync, readdirSync } from 'node:fs';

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
