// Takes a picture of the home view in the real window, with a workspace and a few instances,
// for a person to look at: e2e/artifacts/home.png (not kept in git).
//
//   node look.mjs            (with DISPLAY set, or a private Xvfb is started)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { HomeView, Sandbox, Session, x11 } from './lib/index.mjs';

const out = new URL('./artifacts/', import.meta.url).pathname;
mkdirSync(out, { recursive: true });

const sandbox = new Sandbox();
try {
  const session = await Session.open(sandbox);
  const home = new HomeView(session);
  await home.createFirstWorkspace('team');
  await home.addInstances(['work', 'personal', 'testing', 'shopping']);
  await home.typeInstanceName('');
  const file = join(out, 'home.png');
  x11.screenshot(file);
  console.log(`saved ${file}`);
} finally {
  await sandbox.dispose();
}
