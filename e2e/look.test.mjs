// The window's look in each state a user meets, compared pixel by pixel with the pictures in
// e2e/reference/: the home view, the prompt of the workspace's 添加, an alert, a toast, a
// row's 更多 menu and the 修改 dialog. Each picture is taken once nothing moves in the window,
// with the pointer at a set place, and shows nothing that differs from run to run: the browser
// path is a fixed one and the text caret does not blink.
//
//   bash scripts/e2e.sh look.test.mjs                                  compare
//   LUMOSET_UPDATE_REFERENCES=1 bash scripts/e2e.sh look.test.mjs      take new references
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { scenario } from './lib/fixture.mjs';
import { ensureDisplay, waitUntil, x11 } from './lib/index.mjs';
import { SCENE_INSTANCES, SCENE_SETTINGS, compareWithReference, stillPicture, updating } from './lib/pictures.mjs';

// A place of the page where the pointer makes nothing light up: below the table, beside any
// dialog, and away from the scroll bar at the right edge, which widens under the pointer.
const REST = { x: 700, y: 490 };

// The workspace "team" as the program keeps it, current, with a browser path that is the same
// on every machine.
function writeWorkspace(sandbox) {
  mkdirSync(sandbox.path('data', 'team'), { recursive: true });
  writeFileSync(sandbox.path('data', 'team', 'workspace.json'),
    JSON.stringify({ browserPath: '/usr/bin/google-chrome', browserType: 'chrome', workspace: 'team' }));
  writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'team' }));
}

// A text caret that stays on: a blinking one is on some pictures and off on others.
function steadyCaret(sandbox) {
  const dir = join(sandbox.env.XDG_CONFIG_HOME, 'gtk-3.0');
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, 'settings.ini'), '[Settings]\ngtk-cursor-blink = false\n');
}

scenario('the window looks as its reference pictures in each state', async ({ sandbox, open }) => {
  writeWorkspace(sandbox);
  steadyCaret(sandbox);
  // The X pointer away from where the window will show: it would point at the view as it opens.
  await ensureDisplay();
  x11.movePointer(0, 0);
  const { session, home } = await open();
  const { driver } = session;
  const window = await x11.waitForWindow(session.pid, (name) => name === 'Lumoset', 'the window');

  const pointAt = async (place) => {
    await driver.actions().move(place.x === undefined ? { origin: place } : place).perform();
  };
  const failures = [];
  const differing = {};
  const changed = {};
  const look = async (state, pointer = REST) => {
    await pointAt(pointer);
    const picture = await stillPicture(driver, window, state);
    const result = compareWithReference(state, picture);
    differing[state] = result.differing;
    changed[state] = result.changed;
    if (result.failure) failures.push(result.failure);
  };

  await home.waitForSelected('workspace_conf', 'team');
  await home.addInstances(SCENE_INSTANCES);
  await home.typeInstanceName('');

  // An alert: 添加 with no name.
  await home.clickAddInstance();
  await home.messageBox('请输入名称');
  await look('alert');
  await home.answerMessageBox('请输入名称', { button: 'OK' });

  // A toast: the 修改 dialog saved. The pointer rests on the toast, which keeps it open.
  await home.chooseRowMenu('work', '修改');
  await home.fillDialog('instance_edit', SCENE_SETTINGS);
  await home.waitForDialogClosed('instance_edit');
  assert.equal(await home.toast('已修改'), 'success');
  await look('toast', await driver.findElement(By.css('.el-message')));
  await pointAt(REST);
  await home.waitForNoToasts();

  // The home view: a workspace with four instances, one with a remark.
  await home.waitForRows(['personal', 'shopping', 'testing', 'work']);
  await look('home');

  // A row's 更多 menu, open while the pointer is on 更多. 更多 is plain markup until the pointer
  // comes to it, then the library's menu in its place: it is looked up afresh each time.
  const more = () => driver.findElement(By.css('.instance_table .el-table__body tbody tr .el-dropdown-link'));
  // The menu opens when the pointer enters 更多; one that arrives while the page is busy may
  // have to come again.
  const menuShown = async () => {
    for (const item of await driver.findElements(By.css('.el-dropdown-menu__item'))) {
      if (await item.isDisplayed().catch(() => false)) return true;
    }
    return false;
  };
  for (let attempt = 1; ; attempt += 1) {
    await driver.actions().move({ x: 1, y: 1 }).move({ origin: await more() }).perform();
    const shown = await waitUntil(menuShown, { timeout: 3000, what: 'the 更多 menu to open' })
      .catch((error) => { if (attempt === 3) throw error; });
    if (shown) break;
  }
  await look('menu', await more());
  await pointAt(REST);
  await waitUntil(async () => !(await menuShown()), { what: 'the 更多 menu to close' });

  // The 修改 dialog with the settings saved above.
  await home.chooseRowMenu('work', '修改');
  assert.equal((await home.dialogFields('instance_edit')).settings_remark, SCENE_SETTINGS.settings_remark);
  await look('edit');
  await home.cancelDialog('instance_edit');

  // The prompt of the workspace's 添加.
  await home.clickAddWorkspace();
  const prompt = await home.messageBox('请输入工作空间名称');
  assert.equal(prompt.title, '添加工作空间');
  await look('prompt');
  await home.answerMessageBox('请输入工作空间名称', { button: '取消' });

  console.log(`pixels differing beyond anti-aliasing: ${JSON.stringify(differing)}; `
    + `not exactly the same: ${JSON.stringify(changed)}`);
  if (updating()) console.log('reference pictures written to e2e/reference/');
  assert.deepEqual(failures, [], failures.join('\n'));
});
