// Launch settings and workspaces in the real window: the 修改 dialog and the workspace's 设置
// dialog decide what a browser is started with, bad input is refused and written nowhere;
// workspaces are renamed and deleted from their section; and Debian's Chromium and Firefox
// started through a proxy setting reach a small proxy of the test's own.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';
import { startProxy } from './lib/servers.mjs';

// A start page under a name that is no loopback address: Chromium sends requests for
// loopback names past any proxy, and the name resolves nowhere, so only a proxy can answer it.
const PROXIED_PAGE = 'http://lumoset-proxy-test.invalid/';

const NO_SETTINGS = { settings_remark: '', settings_start_urls: '', settings_proxy: '', settings_args: '' };

describe('launch settings and workspaces', () => {
  scenario('the 修改 and 设置 dialogs decide what each instance starts with; bad input changes nothing',
    async ({ sandbox, open }) => {
      sandbox.env.LUMOSET_LOG_LEVEL = 'info';
      const { session, home } = await open();
      await home.createFirstWorkspace('team');
      await home.addInstances(['a', 'b']);
      const conf = sandbox.readText('conf.json');
      const record = sandbox.readText('data', 'team', 'workspace.json');

      // The workspace's defaults.
      await home.clickWorkspaceButton('设置');
      assert.deepEqual(await home.dialogFields('workspace_settings'),
        { settings_start_urls: '', settings_proxy: '', settings_args: '', settings_parallel_starts: '4',
          settings_remote_url: '', settings_remote_user: '', settings_remote_password: '' });
      await home.fillDialog('workspace_settings',
        { settings_start_urls: 'https://w.example/', settings_proxy: 'socks5://127.0.0.1:1080' });
      assert.equal(await home.toast('已保存'), 'success');
      await home.waitForDialogClosed('workspace_settings');

      // An instance's own, the remark shown under its name.
      await home.waitForNoToasts();
      await home.chooseRowMenu('a', '修改');
      assert.deepEqual(await home.dialogFields('instance_edit'), { edit_name: 'a', ...NO_SETTINGS });
      await home.fillDialog('instance_edit', {
        settings_remark: '工作账号',
        settings_start_urls: 'https://a.example/\nfile:///tmp/start.html',
        settings_proxy: 'http://127.0.0.1:3128',
        settings_args: '--lang=de "--window-name=two words"',
      });
      assert.equal(await home.toast('已修改'), 'success');
      await home.waitForDialogClosed('instance_edit');
      await waitUntil(async () => (await home.remarks()).a === '工作账号', { what: 'the remark under a' });
      assert.deepEqual(await home.rows(), ['a', 'b']);

      // Refused: the backend's message, the dialog stays, the file is as it was.
      const saved = sandbox.readText('data', 'team', 'settings.json');
      await home.waitForNoToasts();
      await home.chooseRowMenu('b', '修改');
      await home.fillDialog('instance_edit', { settings_proxy: 'http://user:secret@127.0.0.1:3128' });
      assert.equal(await home.toast('代理服务器不能包含用户名或密码：浏览器不接受命令行中的凭据'), 'warning');
      assert.equal((await home.dialogFields('instance_edit')).settings_proxy, 'http://user:secret@127.0.0.1:3128');
      await home.cancelDialog('instance_edit');
      assert.equal(sandbox.readText('data', 'team', 'settings.json'), saved);

      // What the browser is started with: the profile, the extra arguments, the proxy, the
      // start pages; the workspace's where the instance has none.
      const chrome = sandbox.browsers['google-chrome'];
      const profileA = `--user-data-dir=${sandbox.path('data', 'team', 'a')}`;
      const expectedA = [profileA, '--lang=de', '--window-name=two words', '--proxy-server=http://127.0.0.1:3128',
        'https://a.example/', 'file:///tmp/start.html'];
      sandbox.clearLaunches();
      await home.clickStart('a');
      assert.deepEqual(await sandbox.waitForLaunch('the start of a'), [[chrome, ...expectedA]]);
      await session.waitForStderr(`INF | 浏览器路径: ${chrome}, 启动参数: [${expectedA.join(' ')}]\n`);
      sandbox.clearLaunches();
      await home.clickStart('b');
      assert.deepEqual(await sandbox.waitForLaunch('the start of b'), [[chrome,
        `--user-data-dir=${sandbox.path('data', 'team', 'b')}`, '--proxy-server=socks5://127.0.0.1:1080',
        'https://w.example/']]);

      // The settings have a file of their own; the others keep every byte.
      assert.deepEqual(sandbox.readJson('data', 'team', 'settings.json'), {
        workspace: { startUrls: ['https://w.example/'], proxy: 'socks5://127.0.0.1:1080', args: '', automation: false },
        instances: {
          a: { remark: '工作账号', startUrls: ['https://a.example/', 'file:///tmp/start.html'],
            proxy: 'http://127.0.0.1:3128', args: '--lang=de "--window-name=two words"', automation: false },
        },
      });
      assert.equal(sandbox.readText('conf.json'), conf);
      assert.equal(sandbox.readText('data', 'team', 'workspace.json'), record);

      // Renamed, the instance keeps its settings.
      await home.waitForNoToasts();
      await home.chooseRowMenu('a', '修改');
      await home.renameInDialog('a2');
      await home.waitForRows(['a2', 'b']);
      await waitUntil(async () => (await home.remarks()).a2 === '工作账号', { what: 'the remark under a2' });
      await home.waitForNoToasts();
      await home.chooseRowMenu('a2', '修改');
      assert.equal((await home.dialogFields('instance_edit')).settings_proxy, 'http://127.0.0.1:3128');
      await home.cancelDialog('instance_edit');
    });

  scenario('workspaces are renamed and deleted from their section, never while an instance runs',
    { defaultBrowser: 'locking-chrome' }, async ({ sandbox, open }) => {
      const { home } = await open();
      await home.createFirstWorkspace('team');
      await home.addInstances(['a']);
      await home.addWorkspace('other');
      await home.waitForSelected('workspace_conf', 'team');
      try {
        // 重命名: the directory, its record and the current workspace follow.
        await home.clickWorkspaceButton('重命名');
        const prompt = await home.messageBox('请输入新的工作空间名称');
        assert.equal(prompt.title, '重命名工作空间');
        await home.answerMessageBox('请输入新的工作空间名称', { input: '团队', button: '确定' });
        assert.equal(await home.toast('已重命名'), 'success');
        await home.waitForSelected('workspace_conf', '团队');
        assert.ok(!existsSync(sandbox.path('data', 'team')));
        assert.equal(sandbox.readJson('data', '团队', 'workspace.json').workspace, '团队');
        assert.equal(sandbox.readJson('conf.json').lastWorkspace, '团队');
        await home.waitForRows(['a']);

        // Not while a browser runs on one of its instances.
        await home.clickStart('a');
        await home.waitForStatus('a', '运行中', 3000);
        await home.waitForNoToasts();
        await home.clickWorkspaceButton('删除');
        await home.answerMessageBox('确定删除工作空间 团队？其中的实例会一并删除。', { button: '删除' });
        assert.equal(await home.toast('工作空间中有实例正在运行，请先停止'), 'warning');
        assert.ok(existsSync(sandbox.path('data', '团队', 'a')));
        await home.waitForNoToasts();
        await home.chooseRowMenu('a', '停止');
        await home.waitForStatus('a', '未运行', 3000);

        // 删除: cancelled, then confirmed; the first one left becomes current.
        await home.waitForNoToasts();
        await home.clickWorkspaceButton('删除');
        await home.answerMessageBox('确定删除工作空间 团队？其中的实例会一并删除。', { button: '取消' });
        assert.ok(existsSync(sandbox.path('data', '团队')));
        await home.clickWorkspaceButton('删除');
        await home.answerMessageBox('确定删除工作空间 团队？其中的实例会一并删除。', { button: '删除' });
        assert.equal(await home.toast('已删除'), 'success');
        await home.waitForSelected('workspace_conf', 'other');
        assert.ok(existsSync(`${sandbox.env.XDG_DATA_HOME}/Trash/files/团队/a`), 'the workspace is in the trash');
        assert.equal(sandbox.readJson('conf.json').lastWorkspace, 'other');

        // The last one: the first start's questions come again.
        await home.waitForNoToasts();
        await home.clickWorkspaceButton('删除');
        await home.answerMessageBox('确定删除工作空间 other？其中的实例会一并删除。', { button: '删除' });
        await home.createFirstWorkspace('fresh');
        assert.equal(sandbox.readJson('conf.json').lastWorkspace, 'fresh');
        assert.deepEqual(await home.rows(), []);
      } finally {
        killAll(processesUsing(sandbox.work));
      }
    });

  for (const browser of ['chromium', 'firefox-esr']) {
    scenario(`Debian's ${browser} started with a proxy setting opens its start page through that proxy`,
      { defaultBrowser: browser }, async ({ sandbox, open }) => {
        if (!existsSync(`/usr/bin/${browser}`)) throw new Error(`/usr/bin/${browser} is not installed`);
        const proxy = await startProxy();
        const profile = sandbox.path('data', 'real', 'profile');
        try {
          const { home } = await open();
          await home.createFirstWorkspace('real');
          await home.addInstances(['profile']);
          const page = `${PROXIED_PAGE}${browser}`;
          assert.deepEqual(await home.call('HomeEvent', 'SaveInstanceSettings', 'profile',
            { remark: '', startUrls: [page], proxy: proxy.url, args: '' }),
          { ok: true, value: { code: 200, msg: 'success', data: null } });
          await home.clickStart('profile');
          await waitUntil(() => proxy.requests.includes(page),
            { timeout: 60000, what: () => `${browser} to ask the proxy for ${page} (asked: ${proxy.requests})` });
          await home.waitForStatus('profile', '运行中', 20000);
          await home.waitForNoToasts();
          await home.chooseRowMenu('profile', '停止');
          assert.equal(await home.toast('已停止'), 'success');
          await waitUntil(() => processesUsing(profile).length === 0 || undefined,
            { timeout: 15000, what: () => `no process of ${browser} left (${processesUsing(profile)})` });
        } finally {
          killAll(processesUsing(profile));
          await proxy.close();
        }
      });
  }
});
