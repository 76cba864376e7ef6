// Instances from the home view: adding them (listed in byte order), the view's own refusals,
// starting the workspace's browser on an instance's profile directory for each browser type,
// the refusals of a start, and choosing the browser in the real GTK file dialog.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil, x11 } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';

function instanceDirs(sandbox, workspace) {
  return readdirSync(sandbox.path('data', workspace), { withFileTypes: true })
    .filter((entry) => entry.isDirectory()).map((entry) => entry.name).sort();
}

describe('instances', () => {
  scenario('instances are added as directories and listed in byte order; a listed name is refused by the view', async ({ sandbox, open }) => {
    const { home } = await open();
    await home.createFirstWorkspace('team');

    await home.addInstances(['beta', 'Zeta', 'alpha']);
    // Byte order: capitals before small letters.
    await home.waitForRows(['Zeta', 'alpha', 'beta']);
    assert.deepEqual(instanceDirs(sandbox, 'team'), ['Zeta', 'alpha', 'beta']);
    for (const name of ['Zeta', 'alpha', 'beta']) {
      assert.deepEqual(readdirSync(sandbox.path('data', 'team', name)), [], `${name} starts empty`);
    }

    // The typed name stays in the field, so a second click is a duplicate.
    assert.equal(await home.instanceNameField(), 'alpha');
    await home.clickAddInstance();
    const duplicate = await home.messageBox('实例名称已存在');
    assert.equal(duplicate.title, '提示');
    await home.answerMessageBox('实例名称已存在', { button: 'OK' });

    await home.typeInstanceName('');
    await home.clickAddInstance();
    assert.equal((await home.messageBox('请输入名称')).title, '提示');
    await home.answerMessageBox('请输入名称', { button: 'OK' });

    // A name made on disk beside the window appears in its table (the window follows the data
    // directory), and is then refused as any listed one.
    mkdirSync(sandbox.path('data', 'team', 'ghost'));
    await home.waitForRows(['Zeta', 'alpha', 'beta', 'ghost']);
    await home.typeInstanceName('ghost');
    await home.clickAddInstance();
    assert.equal((await home.messageBox('实例名称已存在')).title, '提示');
    await home.answerMessageBox('实例名称已存在', { button: 'OK' });
    assert.deepEqual(instanceDirs(sandbox, 'team'), ['Zeta', 'alpha', 'beta', 'ghost']);
  });

  scenario('starting an instance runs the browser on the absolute instance directory, with the arguments of each browser type', async ({ sandbox, open }) => {
    const { home } = await open();
    await home.createFirstWorkspace('team');
    await home.addInstances(['alpha', 'beta']);
    const chrome = sandbox.browsers['google-chrome'];
    // The working directory's name holds a blank; the directory reaches the browser whole.
    const alpha = sandbox.path('data', 'team', 'alpha');
    const beta = sandbox.path('data', 'team', 'beta');
    assert.match(alpha, /^\/.* .*\/alpha$/);

    // google-chrome takes Chrome's options as Edge's: both are of the Chromium family.
    const cases = [
      { label: 'Chrome', type: 'chrome', instance: 'alpha', args: [`--user-data-dir=${alpha}`] },
      { label: 'Edge', type: 'edge', instance: 'alpha', args: [`--user-data-dir=${alpha}`] },
    ];
    for (const { label, type, instance, args } of cases) {
      if ((await home.selected('browser_conf')) !== label) await home.choose('browser_conf', label);
      await waitUntil(() => sandbox.readJson('data', 'team', 'workspace.json').browserType === type,
        { what: `workspace.json to say ${type}` });
      sandbox.clearLaunches();
      await home.clickStart(instance);
      const launches = await sandbox.waitForLaunch(`the ${type} start`);
      assert.deepEqual(launches, [[chrome, ...args]], `${type}: the browser's argument vector`);
    }
    assert.equal(sandbox.readText('data', 'team', 'workspace.json'),
      JSON.stringify({ browserPath: chrome, browserType: 'edge', workspace: 'team' }));

    // Firefox's options go to a program of its own family.
    const firefox = sandbox.browsers.firefox;
    writeFileSync(sandbox.path('data', 'team', 'workspace.json'),
      JSON.stringify({ browserPath: firefox, browserType: 'firefox', workspace: 'team' }));
    await home.reload();
    await home.waitForRows(['alpha', 'beta']);
    await home.waitForSelected('browser_conf', 'Firefox');
    sandbox.clearLaunches();
    await home.clickStart('beta');
    assert.deepEqual(await sandbox.waitForLaunch('the firefox start'), [[firefox, '--profile', beta]],
      "firefox: the browser's argument vector");
    assert.deepEqual(await home.toastTexts(), [], 'no failure shown');
    // Info lines (the start's own log) are not written at the error level in force.
    assert.deepEqual(home.session.logLines(), []);
  });

  scenario('a start that cannot happen shows why, starts nothing, and only a failed process start writes an error line', async ({ sandbox, open }) => {
    const { session, home } = await open();
    await home.createFirstWorkspace('team');
    await home.addInstances(['alpha']);

    const cases = [
      { browserPath: '', browserType: 'chrome', toast: '请选择浏览器可执行路径', errorLine: null },
      { browserPath: sandbox.path('no-such-browser'), browserType: 'chrome', toast: '可执行程序不存在', errorLine: null },
      { browserPath: sandbox.browsers['google-chrome'], browserType: 'Chrome', toast: '不支持的浏览器类型', errorLine: null },
      // Chromium would take --profile for nothing and open the user's own profile.
      { browserPath: sandbox.browsers['google-chrome'], browserType: 'firefox', toast: '浏览器类型与浏览器路径不符', errorLine: null },
      { browserPath: sandbox.browsers.firefox, browserType: 'chrome', toast: '浏览器类型与浏览器路径不符', errorLine: null },
      { browserPath: sandbox.browsers['not-executable'], browserType: 'chrome', toast: '启动浏览器失败', errorLine: /^ERR \| 启动浏览器失败: \S/ },
    ];
    for (const { browserPath, browserType, toast, errorLine } of cases) {
      writeFileSync(sandbox.path('data', 'team', 'workspace.json'),
        JSON.stringify({ browserPath, browserType, workspace: 'team' }));
      await home.reload();
      await home.waitForRows(['alpha']);
      await home.waitForNoToasts();
      sandbox.clearLaunches();
      const linesBefore = session.logLines().length;
      await home.clickStart('alpha');
      assert.equal(await home.toast(toast), 'warning', toast);
      const newLines = session.logLines().slice(linesBefore);
      if (errorLine) {
        await waitUntil(() => session.logLines().slice(linesBefore).some((line) => errorLine.test(line)),
          { what: `the error line for ${toast}` });
      } else {
        assert.deepEqual(newLines, [], `${toast}: nothing logged`);
      }
      assert.deepEqual(sandbox.launches(), [], `${toast}: no browser started`);
    }
    // The page's warning lines about the failed answers, and the info lines, stay unwritten.
    assert.deepEqual(session.logLines().filter((line) => !line.startsWith('ERR | ')), []);
  });

  scenario('the browser is chosen in the GTK file dialog by typing its path; cancelling changes nothing; a type of the other family is marked and refused', async ({ sandbox, open }) => {
    const { session, home } = await open();
    await home.createFirstWorkspace('team');
    await home.addInstances(['alpha']);
    const chrome = sandbox.browsers['google-chrome'];
    const firefox = sandbox.browsers.firefox;
    const isDialog = (name) => name !== 'Lumoset';
    const before = sandbox.readText('data', 'team', 'workspace.json');

    await home.clickChoosePath();
    const cancelled = await x11.waitForWindow(session.pid, isDialog, 'the file dialog');
    x11.pressKey(cancelled, 'Escape');
    assert.equal(await home.toast('选择文件失败'), 'warning');
    assert.equal(await home.browserPath(), chrome);
    assert.equal(sandbox.readText('data', 'team', 'workspace.json'), before);
    await waitUntil(() => !x11.visibleWindows(session.pid).includes(cancelled), { what: 'the dialog to close' });
    await home.waitForNoToasts();

    await home.clickChoosePath();
    const dialog = await x11.waitForWindow(session.pid, isDialog, 'the file dialog');
    x11.typeLocation(dialog, firefox);
    await waitUntil(async () => (await home.browserPath()) === firefox, { what: 'the chosen path in the view' });
    // Only the path changes; the type stays as it was, and the two are marked as disagreeing.
    assert.equal(sandbox.readText('data', 'team', 'workspace.json'),
      JSON.stringify({ browserPath: firefox, browserType: 'chrome', workspace: 'team' }));
    assert.equal(await home.selected('browser_conf'), 'Chrome');
    await waitUntil(async () => (await home.browserMismatch()) === '浏览器类型与浏览器路径不符',
      { what: 'the mark beside the path and the type' });

    // Firefox is given no Chromium option: the start is refused until the type is Firefox.
    sandbox.clearLaunches();
    await home.clickStart('alpha');
    assert.equal(await home.toast('浏览器类型与浏览器路径不符'), 'warning');
    assert.deepEqual(sandbox.launches(), [], 'no browser started');
    await home.waitForNoToasts();
    await home.choose('browser_conf', 'Firefox');
    await waitUntil(async () => (await home.browserMismatch()) === '', { what: 'the mark to go' });
    await waitUntil(() => sandbox.readJson('data', 'team', 'workspace.json').browserType === 'firefox',
      { what: 'workspace.json to say firefox' });
    await home.clickStart('alpha');
    const launches = await sandbox.waitForLaunch();
    assert.deepEqual(launches, [[firefox, '--profile', sandbox.path('data', 'team', 'alpha')]]);
  });
});
