// Test cases that run the real program: each gets a fresh sandbox, which is disposed of at the
// end. When a case fails, a screenshot of the screen and the program's logs are kept under
// e2e/artifacts/<case>/ and the program's standard error is added to the failure.
import { cpSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { HomeView } from './home.mjs';
import { Sandbox } from './sandbox.mjs';
import { Session } from './session.mjs';
import { screenshot } from './x11.mjs';

const artifacts = new URL('../artifacts/', import.meta.url).pathname;

function slug(name) {
  return name.replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-|-$/g, '').slice(0, 80);
}

function keepArtifacts(name, sandbox) {
  const dir = join(artifacts, slug(name));
  try {
    rmSync(dir, { recursive: true, force: true });
    mkdirSync(dir, { recursive: true });
    if (process.env.DISPLAY) screenshot(join(dir, 'screen.png'));
    cpSync(sandbox.logsDir, join(dir, 'logs'), { recursive: true });
  } catch {
    // best effort: the failure itself matters more
  }
  return dir;
}

// scenario(name, [{ timeout, ...sandboxOptions }], async ({ sandbox, open }) => { ... })
//   open(): starts the program under WebDriver in the sandbox and answers
//   { session, home }; it may be called again for a second run in the same directory.
//   timeout: the case's own bound in milliseconds, three minutes unless given.
export function scenario(name, options, body) {
  if (typeof options === 'function') [options, body] = [{}, options];
  const { timeout = 180000, ...sandboxOptions } = options;
  return test(name, { timeout }, async () => {
    const sandbox = new Sandbox(sandboxOptions);
    const sessions = [];
    const open = async () => {
      const session = await Session.open(sandbox);
      sessions.push(session);
      return { session, home: new HomeView(session) };
    };
    try {
      await body({ sandbox, open });
    } catch (error) {
      const dir = keepArtifacts(name, sandbox);
      const stderr = sessions.map((s) => s.stderr()).join('\n---\n');
      error.message += `\n(artifacts in ${dir}; the program's standard error:\n${stderr})`;
      throw error;
    } finally {
      await sandbox.dispose();
    }
  });
}
