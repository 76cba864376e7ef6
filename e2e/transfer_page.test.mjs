// Profiles that move, from the window: 导出 in a row's 更多 menu writes the archive where the
// real GTK save dialog names it; 导入 takes that archive from
// the GTK open dialog and makes the instance of the name asked; 复制 makes a copy.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { By } from 'selenium-webdriver';
import { waitUntil, x11 } from './lib/index.mjs';
import { clickWhenReachable } from './lib/click.mjs';
import { scenario } from './lib/fixture.mjs';

scenario('an instance goes out through the save dialog and comes back through the open dialog', async ({ sandbox, open }) => {
  const { session, home } = await open();
  const { driver } = session;
  await home.createFirstWorkspace('team');
  await home.addInstances(['work']);
  // Bytes enough to tell the copy from the original.
  const profile = sandbox.path('data', 'team', 'work');
  mkdirSync(`${profile}/Default/Cache`, { recursive: true });
  writeFileSync(`${profile}/Default/Preferences`, '{"profile":{"name":"工作"}}');
  writeFileSync(`${profile}/Default/Cache/data_0`, 'cached');
  const big = randomBytes(1 << 20);
  for (let i = 0; i < 16; i += 1) writeFileSync(`${profile}/Default/blob-${i}`, big);
  const archive = sandbox.path('work-backup.lumoset-profile');
  const isDialog = (name) => name !== 'Lumoset';

  await home.chooseRowMenu('work', '导出');
  const saveDialog = await x11.waitForWindow(session.pid, isDialog, 'the save dialog');
  x11.typeLocation(saveDialog, archive);
  assert.equal(await home.toast(`已导出到 ${archive}`), 'success');
  await home.waitForDialogClosed('transfer_progress');
  assert.ok(existsSync(archive));

  const importButton = await waitUntil(async () => {
    for (const button of await driver.findElements(By.css('.instance_add button'))) {
      if ((await button.getText()).trim() === '导入') return button;
    }
    return undefined;
  }, { what: 'the button 导入' });
  await clickWhenReachable(driver, importButton, 'the button 导入');
  const openDialog = await x11.waitForWindow(session.pid, isDialog, 'the open dialog');
  x11.typeLocation(openDialog, archive);
  // The location field may still be completing the path when Return comes: then it takes a
  // second Return, as it would take a user's.
  await waitUntil(() => !x11.visibleWindows(session.pid).includes(openDialog), { timeout: 2000, what: 'the open dialog to close' })
    .catch(() => x11.pressKey(openDialog, 'Return'));
  const asked = await home.messageBox('新实例名称');
  assert.equal(asked.title, '导入实例');
  await home.answerMessageBox('新实例名称', { input: 'restored', button: '确定' });
  assert.equal(await home.toast('已导入'), 'success');
  await home.waitForRows(['restored', 'work']);
  const restored = sandbox.path('data', 'team', 'restored');
  assert.equal(readFileSync(`${restored}/Default/Preferences`, 'utf8'), '{"profile":{"name":"工作"}}');
  assert.ok(readFileSync(`${restored}/Default/blob-15`).equals(big));
  assert.ok(!existsSync(`${restored}/Default/Cache`), 'the cache stays behind');

  await home.chooseRowMenu('work', '复制');
  await home.answerMessageBox('实例 work 的副本名称', { input: 'copy', button: '确定' });
  assert.equal(await home.toast('已复制'), 'success');
  await home.waitForRows(['copy', 'restored', 'work']);
  assert.ok(readFileSync(sandbox.path('data', 'team', 'copy', 'Default', 'blob-0')).equals(big));
});
