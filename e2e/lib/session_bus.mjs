// A session bus of a test's own, as a desktop has one: `address` for DBUS_SESSION_BUS_ADDRESS,
// `stop()` ending it with the test, so that nothing of it is left.
import { execFileSync } from 'node:child_process';

export function startSessionBus() {
  const [address, pid] = execFileSync('dbus-daemon', ['--session', '--fork', '--print-address=1', '--print-pid=1'],
    { encoding: 'utf8' }).trim().split('\n');
  return { address, stop: () => { try { process.kill(Number(pid), 'SIGTERM'); } catch { /* gone */ } } };
}
