// The instances' lifecycle in the real window: the 状态 column following browsers that start
// and end however they do, 停止 and 重启 from the row menu, 删除 with its question, and renaming
// in the 修改 dialog; then Debian's real Chromium and Firefox started, seen running, stopped,
// and gone.
import assert from 'node:assert/strict';
import { existsSync, lstatSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';

describe('instance lifecycle', () => {
  scenario('the status follows browsers however they start and end; stop, restart, delete and rename from the row',
    { defaultBrowser: 'locking-chrome' }, async ({ sandbox, open }) => {
      sandbox.env.LUMOSET_LOG_LEVEL = 'info';
      const { home } = await open();
      await home.createFirstWorkspace('team');
      await home.addInstances(['a', 'b']);
      await home.waitForStatus('a', '未运行');
      try {
        // Started from the page; ended behind its back.
        await home.clickStart('a');
        await home.waitForStatus('a', '运行中', 3000);
        assert.equal((await home.statuses()).b, '未运行');
        const [pid] = processesUsing(sandbox.path('data', 'team', 'a'));
        process.kill(pid, 'SIGKILL');
        await home.waitForStatus('a', '未运行', 3000);

        // Started from outside the program: seen all the same.
        await home.call('HomeEvent', 'StartInstance', 'b');
        await home.waitForStatus('b', '运行中', 3000);
        await home.waitForNoToasts();
        await home.chooseRowMenu('b', '停止');
        assert.equal(await home.toast('已停止'), 'success');
        await home.waitForStatus('b', '未运行', 3000);
        assert.deepEqual(processesUsing(sandbox.path('data', 'team', 'b')), []);

        await home.waitForNoToasts();
        await home.chooseRowMenu('b', '停止');
        assert.equal(await home.toast('实例未运行'), 'warning');
        await home.waitForNoToasts();
        await home.chooseRowMenu('b', '重启');
        assert.equal(await home.toast('已重启'), 'success');
        await home.waitForStatus('b', '运行中', 3000);

        // A running instance is neither deleted nor renamed.
        await home.clickRowButton('b', '删除');
        await home.answerMessageBox('确定删除实例 b？', { button: '删除' });
        assert.equal(await home.toast('实例正在运行，请先停止'), 'warning');
        await home.waitForNoToasts();
        await home.chooseRowMenu('b', '停止');
        await home.waitForStatus('b', '未运行', 3000);

        // 删除: cancelled, then confirmed; the profile goes to the trash.
        await home.waitForNoToasts();
        await home.clickRowButton('a', '删除');
        await home.answerMessageBox('确定删除实例 a？', { button: '取消' });
        assert.deepEqual(await home.rows(), ['a', 'b']);
        await home.clickRowButton('a', '删除');
        await home.answerMessageBox('确定删除实例 a？', { button: '删除' });
        await home.waitForRows(['b']);
        assert.ok(existsSync(`${sandbox.env.XDG_DATA_HOME}/Trash/files/a`), 'a is in the trash');

        // 修改: renamed on disk and in the table.
        await home.waitForNoToasts();
        await home.chooseRowMenu('b', '修改');
        await home.renameInDialog('工作 c');
        await home.waitForRows(['工作 c']);
        assert.ok(existsSync(sandbox.path('data', 'team', '工作 c')));
        assert.ok(!existsSync(sandbox.path('data', 'team', 'b')));
      } finally {
        killAll(processesUsing(sandbox.work));
      }
    });

  for (const browser of ['chromium', 'firefox-esr']) {
    scenario(`Debian's ${browser} is started, shown running, stopped and leaves no process`,
      { defaultBrowser: browser }, async ({ sandbox, open }) => {
        if (!existsSync(`/usr/bin/${browser}`)) throw new Error(`/usr/bin/${browser} is not installed`);
        sandbox.env.LUMOSET_LOG_LEVEL = 'info';
        const { home } = await open();
        await home.createFirstWorkspace('real');
        await home.addInstances(['profile']);
        const profile = sandbox.path('data', 'real', 'profile');
        try {
          await home.clickStart('profile');
          await home.waitForStatus('profile', '运行中', 20000);
          const lock = browser === 'chromium' ? 'SingletonLock' : 'lock';
          // The lock is a link to nothing: it is there when the link is.
          await waitUntil(() => lstatSync(`${profile}/${lock}`, { throwIfNoEntry: false }) || undefined,
            { timeout: 30000, what: `${browser}'s own lock in the profile` });
          // A browser's first start in a new profile may start itself again: stop the one that
          // holds the profile once it has settled.
          await new Promise((done) => setTimeout(done, 3000));
          await home.waitForStatus('profile', '运行中', 20000);
          await home.waitForNoToasts();
        await home.chooseRowMenu('profile', '停止');
          assert.equal(await home.toast('已停止'), 'success');
          await home.waitForStatus('profile', '未运行', 3000);
          await waitUntil(() => processesUsing(profile).length === 0 || undefined,
            { timeout: 5000, what: () => `no process of ${browser} left (${processesUsing(profile)})` });
        } finally {
          killAll(processesUsing(profile));
        }
      });
  }
});
