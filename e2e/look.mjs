// Takes a picture of the home view in the real window, with a workspace and a few instances,
// for a person to look at: e2e/artifacts/home.png (not kept in git).
//
//   node look.mjs            (with DISPLAY set, or a private Xvfb is started)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { HomeView, Sandbox, Session, waitUntil, x11 } from './lib/index.mjs';

const out = new URL('./artifacts/', import.meta.url).pathname;
mkdirSync(out, { recursive: true });

const sandbox = new Sandbox();
try {
  const session = await Session.open(sandbox);
  const home = new HomeView(session);
  await home.answerMessageBox('请先创建工作空间', { button: 'OK' });
  await home.answerMessageBox('请输入工作空间名称', { input: 'team', button: '确定' });
  await waitUntil(async () => (await home.selected('workspace_conf')) === 'team', { what: 'team' });
  for (const name of ['work', 'personal', 'testing', 'shopping']) {
    await home.typeInstanceName(name);
    await home.clickAddInstance();
    await waitUntil(async () => (await home.rows()).includes(name), { what: name });
  }
  await home.typeInstanceName('');
  const file = join(out, 'home.png');
  x11.screenshot(file);
  console.log(`saved ${file}`);
} finally {
  await sandbox.dispose();
}
