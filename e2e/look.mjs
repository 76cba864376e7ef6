// Takes pictures of the real window for a person to look at (not kept in git): the home view
// with a workspace and a few instances, one with a remark (e2e/artifacts/home.png), an
// instance's 修改 dialog (edit.png) and the workspace's 设置 dialog (workspace-settings.png).
//
//   node look.mjs            (with DISPLAY set, or a private Xvfb is started)
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { HomeView, Sandbox, Session, x11 } from './lib/index.mjs';
import { SCENE_INSTANCES, SCENE_SETTINGS } from './lib/pictures.mjs';

const out = new URL('./artifacts/', import.meta.url).pathname;
mkdirSync(out, { recursive: true });

const sandbox = new Sandbox();
try {
  const session = await Session.open(sandbox);
  const home = new HomeView(session);
  await home.createFirstWorkspace('team');
  await home.addInstances(SCENE_INSTANCES);
  await home.typeInstanceName('');
  await home.chooseRowMenu('work', '修改');
  await home.fillDialog('instance_edit', SCENE_SETTINGS);
  await home.waitForDialogClosed('instance_edit');
  await home.waitForNoToasts();
  const shot = (name) => {
    const file = join(out, name);
    x11.screenshot(file);
    console.log(`saved ${file}`);
  };
  shot('home.png');
  await home.chooseRowMenu('work', '修改');
  await home.dialogFields('instance_edit');
  await new Promise((done) => setTimeout(done, 1500));  // the dialog's opening animation
  shot('edit.png');
  await home.cancelDialog('instance_edit');
  await home.clickWorkspaceButton('设置');
  await home.dialogFields('workspace_settings');
  await new Promise((done) => setTimeout(done, 1500));
  shot('workspace-settings.png');
} finally {
  await sandbox.dispose();
}
