// Links no rule places: `lumoset open` shows the picker, in a window of its own when the
// program's window is not open, and in the program's own process when it is. Typing filters,
// arrows and Enter choose, Escape opens nothing; the remember box makes a rule that the next
// link follows without any window. And Lumoset made the desktop's default browser from the
// page, read back with the desktop's own tool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { BINARY, DirectRun, Session, ensureDisplay, runCommand, waitUntil, x11 } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { clickWhenReachable } from './lib/click.mjs';

const PICKER_TITLE = '打开链接 - Lumoset';
const PICKER_READY = 'return !!document.querySelector(".picker_row, .picker_empty")';

// Two workspaces of fake browsers; b of team was started last.
function twoWorkspaces(sandbox) {
  for (const [workspace, names] of [['team', ['a', 'b']], ['solo', ['c']]]) {
    for (const name of names) mkdirSync(sandbox.path('data', workspace, name), { recursive: true });
    writeFileSync(sandbox.path('data', workspace, 'workspace.json'), JSON.stringify({
      browserPath: sandbox.browsers['google-chrome'], browserType: 'chrome', workspace,
    }));
  }
  writeFileSync(sandbox.path('data', 'team', 'state.json'),
    JSON.stringify({ instances: { b: { lastStarted: '2026-12-01T00:00:00Z' } } }));
  writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'team' }));
}

// The rows the picker shows, as "workspace/name", and the highlighted one.
async function pickerRows(driver) {
  return driver.executeScript(`return [...document.querySelectorAll('.picker_row')].map((row) =>
    row.querySelector('.picker_workspace').textContent.trim() + '/' + row.querySelector('.picker_name').textContent.trim()
    + (row.classList.contains('highlighted') ? ' *' : ''))`);
}

// The argument vector of the one fake browser started since the last look.
async function onlyLaunch(sandbox) {
  await waitUntil(() => sandbox.launches().length > 0, { what: 'a browser start' });
  const launches = sandbox.launches();
  assert.equal(launches.length, 1, JSON.stringify(launches));
  sandbox.clearLaunches();
  return launches[0];
}

describe('the link picker', () => {
  scenario('a picker of its own: typing, arrows and Enter open the link, and the site is remembered',
    async ({ sandbox }) => {
      twoWorkspaces(sandbox);
      const url = 'https://www.example.com/a?b=1';
      const session = await Session.open(sandbox, { args: ['open', url], ready: PICKER_READY });
      const { driver } = session;
      await x11.waitForWindow(session.pid, (name) => name === PICKER_TITLE, 'the picker window');
      assert.equal(await driver.executeScript('return document.querySelector(".picker_link").textContent.trim()'), url);
      // The search box has the keyboard; every workspace's instances, the one started last
      // first, then the workspaces in their order.
      const search = await driver.switchTo().activeElement();
      assert.equal(await search.getAttribute('class'), 'el-input__inner');
      assert.deepEqual(await pickerRows(driver), ['team/b *', 'solo/c', 'team/a']);

      // "e" is in team's name: its two instances stay.
      await search.sendKeys('e');
      await waitUntil(async () => (await pickerRows(driver)).length === 2, { what: 'the rows with an e' });
      assert.deepEqual(await pickerRows(driver), ['team/b *', 'team/a']);
      await search.sendKeys(Key.ARROW_DOWN);
      assert.deepEqual(await pickerRows(driver), ['team/b', 'team/a *']);
      await search.sendKeys(Key.ARROW_UP, Key.ARROW_UP);
      assert.deepEqual(await pickerRows(driver), ['team/b *', 'team/a'], 'the first row stays highlighted');
      await search.sendKeys(Key.ARROW_DOWN);
      await driver.findElement(By.css('.picker_remember')).click();
      // The window closes as the key is taken: the driver may lose it before it answers.
      await (await driver.switchTo().activeElement()).sendKeys(Key.ENTER).catch(() => {});

      await waitUntil(() => session.exitStatus() !== undefined, { what: 'the picker to end' });
      assert.equal(session.exitStatus(), 0, session.stderr());
      assert.deepEqual((await onlyLaunch(sandbox)).slice(1), [`--user-data-dir=${sandbox.path('data', 'team', 'a')}`, url]);
      assert.deepEqual(sandbox.readJson('links.json'), [{ host: 'www.example.com', workspace: 'team', instance: 'a' }]);

      // The next link to the site follows the rule at once, without a display for a window.
      const next = await runCommand(sandbox, ['open', 'https://www.example.com/next']);
      assert.deepEqual(next, { status: 0, stdout: '已在 a 中打开\n', stderr: '' });
      assert.deepEqual((await onlyLaunch(sandbox)).slice(1),
        [`--user-data-dir=${sandbox.path('data', 'team', 'a')}`, 'https://www.example.com/next']);
    });

  scenario('Escape closes the picker and opens nothing', async ({ sandbox }) => {
    twoWorkspaces(sandbox);
    const session = await Session.open(sandbox, { args: ['open', 'https://example.org/'], ready: PICKER_READY });
    await (await session.driver.switchTo().activeElement()).sendKeys(Key.ESCAPE).catch(() => {});
    await waitUntil(() => session.exitStatus() !== undefined, { what: 'the picker to end' });
    assert.equal(session.exitStatus(), 1);
    assert.match(session.stderr(), /未选择实例，链接未打开/);
    assert.deepEqual(sandbox.launches(), []);
  });

  scenario('with no instance yet the picker offers the workspace\'s browser as it is', async ({ sandbox }) => {
    mkdirSync(sandbox.path('data', 'team'), { recursive: true });
    writeFileSync(sandbox.path('data', 'team', 'workspace.json'), JSON.stringify({
      browserPath: sandbox.browsers['google-chrome'], browserType: 'chrome', workspace: 'team',
    }));
    writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'team' }));
    const session = await Session.open(sandbox, { args: ['open', 'https://example.org/x'], ready: PICKER_READY });
    const empty = await session.driver.findElement(By.css('.picker_empty'));
    assert.match(await empty.getText(), /还没有实例/);
    await clickWhenReachable(session.driver, await empty.findElement(By.css('button')), 'the button').catch(() => {});
    await waitUntil(() => session.exitStatus() !== undefined, { what: 'the picker to end' });
    assert.equal(session.exitStatus(), 0, session.stderr());
    assert.deepEqual((await onlyLaunch(sandbox)).slice(1), ['https://example.org/x']);
  });

  scenario('with the window open the link goes to it, which shows the picker itself', async ({ sandbox }) => {
    twoWorkspaces(sandbox);
    const display = await ensureDisplay();
    const window = await DirectRun.start(sandbox);
    await x11.waitForWindow(window.pid, (name) => name === 'Lumoset', 'the program\'s window');

    const pick = async (url, keys) => {
      const opener = await DirectRun.start(sandbox, { args: ['open', url], env: { DISPLAY: display } });
      // The picker is a window of the program's process; the command shows none.
      const picker = await x11.waitForWindow(window.pid, (name) => name === PICKER_TITLE, 'the picker');
      assert.deepEqual(x11.visibleWindows(opener.pid), []);
      // The page is there before keys go to it.
      await new Promise((r) => setTimeout(r, 1500));
      execFileSync('xdotool', ['windowfocus', '--sync', picker]);
      if (keys.type) execFileSync('xdotool', ['type', '--delay', '60', keys.type]);
      for (const key of keys.press) execFileSync('xdotool', ['key', '--clearmodifiers', key]);
      const ended = await opener.exited;
      await waitUntil(() => !x11.visibleWindows(window.pid).some((id) => x11.windowName(id) === PICKER_TITLE),
        { what: 'the picker to close' });
      return ended;
    };

    assert.deepEqual(await pick('https://example.net/1', { type: 'solo', press: ['Return'] }), { code: 0, signal: null });
    assert.deepEqual((await onlyLaunch(sandbox)).slice(1), [`--user-data-dir=${sandbox.path('data', 'solo', 'c')}`,
      'https://example.net/1']);
    assert.deepEqual(await pick('https://example.net/2', { press: ['Escape'] }), { code: 1, signal: null });
    assert.deepEqual(sandbox.launches(), []);
    // The program's window is still there, and it was the only program running all along.
    assert.ok(x11.visibleWindows(window.pid).some((id) => x11.windowName(id) === 'Lumoset'));
  });

  scenario('设为默认浏览器 makes Lumoset the browser the desktop names', async ({ sandbox, open }) => {
    twoWorkspaces(sandbox);
    const desktopsDefault = () => execFileSync('xdg-settings', ['get', 'default-web-browser'],
      { env: { ...sandbox.env }, encoding: 'utf8' }).trim();
    assert.equal(desktopsDefault(), 'fake-browser.desktop');
    const { session } = await open();
    const { driver } = session;
    await clickWhenReachable(driver, await driver.findElement(By.xpath('//button[normalize-space()="链接规则"]')),
      'the 链接规则 button');
    const state = await waitUntil(async () => {
      const text = await driver.findElement(By.css('.default_state')).getText();
      return text.includes('默认浏览器') ? text : undefined;
    }, { what: 'the default browser state' });
    assert.equal(state, 'Lumoset 不是默认浏览器');
    await clickWhenReachable(driver, await driver.findElement(By.xpath('//button[normalize-space()="设为默认浏览器"]')),
      'the 设为默认浏览器 button');
    await waitUntil(async () => (await driver.findElement(By.css('.default_state')).getText()) === 'Lumoset 是默认浏览器',
      { what: 'Lumoset to be the default' });
    assert.equal(desktopsDefault(), 'lumoset-open.desktop');
    // The entry written for a program run from its build tree runs the command program, which
    // loads no window library, on this working directory's data (named in its arguments, since
    // xdg-open without a desktop does not go to Path=; quoted, as the name has a blank).
    const entry = readFileSync(join(sandbox.env.XDG_DATA_HOME, 'applications', 'lumoset-open.desktop'), 'utf8');
    assert.ok(entry.includes(`\nExec=${BINARY} --data-dir "${sandbox.work}" open %u\n`), entry);
    assert.ok(entry.includes(`\nPath=${sandbox.work}\n`), entry);
  });
});
