// Profiles that move, from the window: 导出 in a row's 更多 menu writes the archive where the
// real GTK save dialog names it; 导入 takes that archive from the GTK open dialog, asks about
// the arguments it carries (不保留 here) and makes the instance of the name asked, whose 修改
// dialog shows the command it starts with; 复制 makes a copy, its arguments with it.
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
  // Arguments that ran a shell once Chromium was started with them: the archive carries them, the
  // import asks and keeps them only on 保留.
  const hostile = '--no-sandbox "--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED"';
  writeFileSync(sandbox.path('data', 'team', 'settings.json'),
    JSON.stringify({ instances: { work: { remark: '工作', args: hostile } } }));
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
  const question = ['存档中带有启动参数：', '--no-sandbox', '--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED',
    '启动实例时，这些参数会交给浏览器，有的能让浏览器运行其他程序。只有信任存档的来源时才保留。是否保留？'].join('\n');
  assert.equal((await home.messageBox(question)).title, '存档中的启动参数');
  await home.answerMessageBox(question, { button: '不保留' });
  const asked = await home.messageBox('新实例名称');
  assert.equal(asked.title, '导入实例');
  await home.answerMessageBox('新实例名称', { input: 'restored', button: '确定' });
  assert.equal(await home.toast('已导入，未保留启动参数'), 'success');
  await home.waitForRows(['restored', 'work']);
  const restored = sandbox.path('data', 'team', 'restored');
  const settings = JSON.parse(readFileSync(sandbox.path('data', 'team', 'settings.json'), 'utf8')).instances;
  assert.equal(settings.restored.remark, '工作');
  assert.equal(settings.restored.args, '');
  // The 修改 dialog shows what it starts with now: the profile, nothing of the archive's.
  await home.chooseRowMenu('restored', '修改');
  await home.dialog('instance_edit');
  const command = await waitUntil(async () => {
    const text = await driver.findElement(By.css('.instance_edit .instance_command_text')).getAttribute('textContent');
    return text || undefined;
  }, { what: 'the command in the 修改 dialog' });
  // The sandbox's path holds a blank: the argument is shown in double quotes.
  const profileArgument = `--user-data-dir=${restored}`;
  assert.ok(command.endsWith(/\s/.test(profileArgument) ? ` "${profileArgument}"` : ` ${profileArgument}`), command);
  await home.cancelDialog('instance_edit');
  assert.equal(readFileSync(`${restored}/Default/Preferences`, 'utf8'), '{"profile":{"name":"工作"}}');
  assert.ok(readFileSync(`${restored}/Default/blob-15`).equals(big));
  assert.ok(!existsSync(`${restored}/Default/Cache`), 'the cache stays behind');

  await home.chooseRowMenu('work', '复制');
  await home.answerMessageBox('实例 work 的副本名称', { input: 'copy', button: '确定' });
  assert.equal(await home.toast('已复制'), 'success');
  await home.waitForRows(['copy', 'restored', 'work']);
  assert.ok(readFileSync(sandbox.path('data', 'team', 'copy', 'Default', 'blob-0')).equals(big));
  // A copy is of this machine's own instance: its arguments come along.
  assert.equal(JSON.parse(readFileSync(sandbox.path('data', 'team', 'settings.json'), 'utf8')).instances.copy.args, hostile);
});
