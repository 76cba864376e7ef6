// Workspaces from the home view: the first start's alert and prompt, a new workspace seeded
// from the desktop's default browser, adding a second one, switching between them, and a
// reload that shows what is on disk.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';

function workspaceJson(sandbox, name) {
  return sandbox.readText('data', name, 'workspace.json');
}

describe('workspaces', () => {
  scenario('the first start asks for a workspace, and the new one starts with the default browser', async ({ sandbox, open }) => {
    const { home } = await open();

    const alert = await home.messageBox('请先创建工作空间');
    assert.deepEqual({ title: alert.title, buttons: alert.buttons, prompt: alert.prompt },
      { title: '', buttons: ['OK'], prompt: false });
    await home.answerMessageBox('请先创建工作空间', { button: 'OK' });

    // Cancelling the prompt leaves an empty view; the workspace section's button asks again.
    const prompt = await home.messageBox('请输入工作空间名称');
    assert.deepEqual({ title: prompt.title, buttons: prompt.buttons, prompt: prompt.prompt },
      { title: '添加工作空间', buttons: ['取消', '确定'], prompt: true });
    await home.answerMessageBox('请输入工作空间名称', { button: '取消' });
    assert.equal(await home.selected('workspace_conf'), 'Select');
    assert.equal(await home.browserPath(), '');
    assert.equal(await home.selected('browser_conf'), 'Select');
    assert.equal(await home.emptyTableText(), 'No Data');
    assert.deepEqual(readdirSync(sandbox.path('data')), []);
    assert.equal(statSync(sandbox.path('conf.json')).size, 0);

    await home.clickAddWorkspace();
    await home.answerMessageBox('请输入工作空间名称', { input: 'team', button: '确定' });
    await home.waitForSelected('workspace_conf', 'team');

    const chrome = sandbox.browsers['google-chrome'];
    assert.equal(workspaceJson(sandbox, 'team'),
      JSON.stringify({ browserPath: chrome, browserType: 'chrome', workspace: 'team' }));
    // The only workspace is made the current one.
    assert.equal(sandbox.readText('conf.json'), '{"Path":"","lastWorkspace":"team"}');
    await waitUntil(async () => (await home.browserPath()) === chrome, { what: 'the browser path' });
    assert.equal(await home.selected('browser_conf'), 'Chrome');
    assert.equal(await home.emptyTableText(), 'No Data');
  });

  scenario('a workspace created where no default browser is known has an empty browser path and type', { defaultBrowser: null }, async ({ sandbox, open }) => {
    const { home } = await open();
    await home.createFirstWorkspace('bare');
    assert.equal(workspaceJson(sandbox, 'bare'), '{"browserPath":"","browserType":"","workspace":"bare"}');
    assert.equal(await home.browserPath(), '');
    assert.equal(await home.selected('browser_conf'), 'Select');
  });

  scenario('workspaces can be added and switched, each with its own browser settings and instances', async ({ sandbox, open }) => {
    const { home } = await open();
    await home.createFirstWorkspace('team');
    await home.addInstances(['a1']);
    await home.waitForRows(['a1']);

    // A second workspace: listed, but the selection stays on the current one.
    await home.addWorkspace('lab');
    assert.ok(existsSync(sandbox.path('data', 'lab', 'workspace.json')));
    assert.deepEqual(await home.options('workspace_conf'), ['lab', 'team']);
    assert.equal(await home.selected('workspace_conf'), 'team');
    assert.equal(sandbox.readJson('conf.json').lastWorkspace, 'team');

    // A name already listed is refused by the view itself.
    await home.clickAddWorkspace();
    await home.answerMessageBox('请输入工作空间名称', { input: 'lab', button: '确定' });
    assert.equal(await home.toast('工作空间已存在'), 'warning');
    assert.deepEqual(readdirSync(sandbox.path('data')), ['lab', 'team']);
    await home.waitForNoToasts();

    await home.choose('workspace_conf', 'lab');
    await waitUntil(() => sandbox.readJson('conf.json').lastWorkspace === 'lab', { what: 'conf.json to name lab' });
    await waitUntil(async () => (await home.emptyTableText()) === 'No Data', { what: "lab's empty instance table" });
    assert.equal(await home.browserPath(), sandbox.browsers['google-chrome']);

    // Changing lab's browser type leaves team's alone.
    const teamBefore = workspaceJson(sandbox, 'team');
    await home.choose('browser_conf', 'Firefox');
    await waitUntil(() => sandbox.readJson('data', 'lab', 'workspace.json').browserType === 'firefox',
      { what: "lab's workspace.json to say firefox" });
    assert.equal(workspaceJson(sandbox, 'team'), teamBefore);

    await home.choose('workspace_conf', 'team');
    await home.waitForRows(['a1']);
    await home.waitForSelected('browser_conf', 'Chrome');
    assert.equal(sandbox.readJson('conf.json').lastWorkspace, 'team');

    await home.choose('workspace_conf', 'lab');
    await home.waitForSelected('browser_conf', 'Firefox');
    // The instances are listed after the settings are loaded.
    await home.waitForRows([]);
  });

  scenario('a reload shows the workspaces, settings and instances as they are on disk', async ({ sandbox, open }) => {
    const { home } = await open();
    await home.createFirstWorkspace('team');
    await home.addInstances(['one']);
    await home.waitForRows(['one']);

    // Changed behind the view's back.
    const firefox = sandbox.browsers.firefox;
    writeFileSync(sandbox.path('data', 'team', 'workspace.json'),
      JSON.stringify({ browserPath: firefox, browserType: 'edge', workspace: 'team' }));
    for (const name of ['two', 'Three', '四']) mkdirSync(sandbox.path('data', 'team', name));
    writeFileSync(sandbox.path('data', 'team', 'notes.txt'), 'a file, not an instance');
    mkdirSync(sandbox.path('data', 'other'));
    writeFileSync(sandbox.path('data', 'other', 'workspace.json'), '{"browserPath":"","browserType":"","workspace":"other"}');

    assert.deepEqual(await home.rows(), ['one'], 'nothing changes before the reload');
    await home.reload();
    await home.waitForRows(['Three', 'one', 'two', '四']);
    assert.equal(await home.selected('workspace_conf'), 'team');
    assert.equal(await home.browserPath(), firefox);
    assert.equal(await home.selected('browser_conf'), 'Edge');
    assert.deepEqual(await home.options('workspace_conf'), ['other', 'team']);
  });
});
