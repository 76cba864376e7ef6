// The home view as a user meets it: message boxes, toasts, the two selects, the browser path,
// the instance table, plus direct calls through the page's bindings. Selectors follow the
// Element Plus components the view is made of.
import { By, Key } from 'selenium-webdriver';
import { clickWhenReachable } from './click.mjs';
import { waitUntil } from './wait.mjs';

// Finds, among the elements matching `css`, the displayed one whose text is `text`.
async function displayedWithText(driver, css, text, root = driver) {
  for (const element of await root.findElements(By.css(css))) {
    try {
      if ((await element.isDisplayed()) && (await element.getText()).trim() === text) return element;
    } catch {
      // removed while being looked at
    }
  }
  return undefined;
}

// Replaces a field's text the way a user does, select all and delete, then type: the page
// sees each change as input. A line break is typed as the Enter key.
async function typeInto(field, text) {
  const type = async () => {
    await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
    const lines = text.split('\n');
    for (let i = 0; i < lines.length; i += 1) {
      if (i > 0) await field.sendKeys(Key.ENTER);
      if (lines[i] !== '') await field.sendKeys(lines[i]);
    }
  };
  const holds = async () => (await field.getAttribute('value')) === text;
  await type();
  // On a loaded machine WebKit's driver has been seen to lose the last key of a text: the field
  // is typed again, once, before anything reads it, so that a test fails for what the page did
  // with the text and not for a key the driver dropped.
  if (await waitUntil(holds, { what: 'the typed text', timeout: 2000 }).catch(() => false)) return;
  await type();
  await waitUntil(holds, { what: `the field to hold ${JSON.stringify(text)}`, timeout: 5000 });
}

// A table row's instance name, as a script in the page reads it (a remark may follow it in
// its cell).
const ROW_NAME = `const rowName = (row) =>
  (row.querySelector('td .instance_name') ?? row.querySelector('td .cell')).textContent.trim();`;

export class HomeView {
  constructor(session) {
    this.session = session;
    this.driver = session.driver;
  }

  // ---- message boxes (alerts and prompts) ----

  // The message box showing `message`, once it is open (not the one fading out).
  async messageBox(message) {
    const box = await waitUntil(async () => {
      for (const overlay of await this.driver.findElements(By.css('.el-overlay.is-message-box'))) {
        const cls = await overlay.getAttribute('class');
        if (cls.includes('leave') || !(await overlay.isDisplayed())) continue;
        const text = await overlay.findElement(By.css('.el-message-box__message')).getText();
        if (text.trim() === message) return overlay;
      }
      return undefined;
    }, { what: `a message box saying ${JSON.stringify(message)}` });
    const title = (await box.findElement(By.css('.el-message-box__title')).getText()).trim();
    const input = await box.findElement(By.css('.el-message-box__input'));
    const buttons = [];
    for (const button of await box.findElements(By.css('.el-message-box__btns button'))) {
      if (await button.isDisplayed()) buttons.push((await button.getText()).trim());
    }
    return { element: box, title, buttons, prompt: await input.isDisplayed() };
  }

  // Answers the box showing `message`: types `input` into a prompt, then clicks `button`.
  async answerMessageBox(message, { input, button }) {
    const box = await this.messageBox(message);
    if (input !== undefined) {
      const field = await box.element.findElement(By.css('.el-message-box__input input'));
      await typeInto(field, input);
    }
    const target = await displayedWithText(this.driver, '.el-message-box__btns button', button, box.element);
    if (!target) throw new Error(`no button ${JSON.stringify(button)} in the box ${JSON.stringify(message)}`);
    await clickWhenReachable(this.driver, target, `the button ${JSON.stringify(button)}`);
    // Gone, not only faded out: until then its overlay takes the clicks meant for the view.
    await waitUntil(async () => {
      try {
        return await this.driver.executeScript(
          'return !arguments[0].isConnected || getComputedStyle(arguments[0]).display === "none";', box.element);
      } catch {
        return true;  // already removed
      }
    }, { what: `the box ${JSON.stringify(message)} to close` });
    return box;
  }

  // No message box is open.
  async noMessageBoxOpen() {
    for (const overlay of await this.driver.findElements(By.css('.el-overlay.is-message-box'))) {
      const cls = await overlay.getAttribute('class');
      if (!cls.includes('leave') && (await overlay.isDisplayed())) return false;
    }
    return true;
  }

  // ---- toasts ----

  // Waits for a toast showing `text` and answers its type ("warning", "error" ...).
  async toast(text) {
    const toast = await waitUntil(
      () => displayedWithText(this.driver, '.el-message', text),
      { what: `a toast saying ${JSON.stringify(text)}` },
    );
    const cls = await toast.getAttribute('class');
    return /el-message--(\w+)/.exec(cls)?.[1];
  }

  // Toasts go away by themselves after a few seconds; until then they cover what is under them.
  // Gone means removed from the page: a toast fading out is already invisible (opacity 0) while
  // it still takes the clicks at its place.
  async waitForNoToasts() {
    await waitUntil(async () => (await this.driver.findElements(By.css('.el-message'))).length === 0,
      { what: 'the toasts to go', timeout: 20000 });
  }

  async toastTexts() {
    const texts = [];
    for (const toast of await this.driver.findElements(By.css('.el-message'))) {
      if (await toast.isDisplayed()) texts.push((await toast.getText()).trim());
    }
    return texts;
  }

  // ---- the selects ----

  // What the select of a section shows: the chosen option's label, or "Select" when empty.
  async selected(section) {
    return (await this.driver.findElement(By.css(`.${section} .el-select__selection`)).getText()).trim();
  }

  async options(section) {
    await this.openSelect(section);
    const labels = await this.driver.executeScript(
      `const id = document.querySelector(arguments[0]).getAttribute('aria-controls');
       return [...document.getElementById(id).querySelectorAll('.el-select-dropdown__item')]
         .map((item) => item.textContent.trim());`, `.${section} .el-select__input`);
    await this.closeSelect(section);
    return labels;
  }

  async openSelect(section) {
    await clickWhenReachable(this.driver, await this.driver.findElement(By.css(`.${section} .el-select__wrapper`)),
      `the ${section} select`);
    await waitUntil(async () => (await this.driver.findElement(By.css(`.${section} .el-select__input`))
      .getAttribute('aria-expanded')) === 'true', { what: `the ${section} select to open` });
  }

  async closeSelect(section) {
    await clickWhenReachable(this.driver, await this.driver.findElement(By.css(`.${section} .el-select__wrapper`)),
      `the ${section} select`);
    await waitUntil(async () => (await this.driver.findElement(By.css(`.${section} .el-select__input`))
      .getAttribute('aria-expanded')) === 'false', { what: `the ${section} select to close` });
  }

  // Opens the section's select and clicks the option labelled `label`.
  async choose(section, label) {
    await this.openSelect(section);
    const listId = await this.driver.findElement(By.css(`.${section} .el-select__input`)).getAttribute('aria-controls');
    const option = await waitUntil(
      () => displayedWithText(this.driver, `[id="${listId}"] .el-select-dropdown__item`, label),
      { what: `the option ${JSON.stringify(label)}` },
    );
    await clickWhenReachable(this.driver, option, `the option ${JSON.stringify(label)}`);
    await waitUntil(async () => (await this.selected(section)) === label,
      { what: `the ${section} select to show ${JSON.stringify(label)}` });
  }

  // ---- browser path ----

  async browserPath() {
    return this.driver.findElement(By.css('.browser_conf input.el-input__inner')).getAttribute('value');
  }

  // The mark beside the browser's path and type when they are of different families, or ''.
  async browserMismatch() {
    const marks = await this.driver.findElements(By.css('.browser_conf .browser_mismatch'));
    return marks.length === 0 ? '' : marks[0].getText();
  }

  async clickChoosePath() {
    const button = await displayedWithText(this.driver, '.browser_conf button', '选择');
    await clickWhenReachable(this.driver, button, 'the button "选择"');
  }

  // ---- workspaces ----

  async clickAddWorkspace() {
    await this.clickWorkspaceButton('添加');
  }

  // Clicks a button of the workspace section: "添加", "重命名", "删除" or "设置".
  async clickWorkspaceButton(label) {
    const button = await displayedWithText(this.driver, '.workspace_conf button', label);
    if (!button) throw new Error(`no button ${JSON.stringify(label)} in the workspace section`);
    await clickWhenReachable(this.driver, button, `the button ${JSON.stringify(label)}`);
  }

  // ---- instances ----

  async typeInstanceName(name) {
    const field = await this.driver.findElement(By.css('.instance_add input.el-input__inner'));
    await typeInto(field, name);
  }

  async clickAddInstance() {
    const button = await displayedWithText(this.driver, '.instance_add button', '添加');
    await clickWhenReachable(this.driver, button, 'the button "添加"');
  }

  async instanceNameField() {
    return this.driver.findElement(By.css('.instance_add input.el-input__inner')).getAttribute('value');
  }

  // The names in the instance table, top to bottom.
  async rows() {
    return this.driver.executeScript(
      `${ROW_NAME}
       return [...document.querySelectorAll('.instance_table .el-table__body tbody tr')].map(rowName);`);
  }

  // The remark shown under each name that has one, by instance name.
  async remarks() {
    return this.driver.executeScript(
      `${ROW_NAME}
       const out = {};
       for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
         const remark = row.querySelector('td .instance_remark');
         if (remark) out[rowName(row)] = remark.textContent.trim();
       }
       return out;`);
  }

  async emptyTableText() {
    const empty = await this.driver.findElements(By.css('.instance_table .el-table__empty-text'));
    return empty.length && (await empty[0].isDisplayed()) ? (await empty[0].getText()).trim() : '';
  }

  async waitForRows(expected) {
    const want = JSON.stringify(expected);
    let last;
    await waitUntil(async () => {
      last = await this.rows();
      return JSON.stringify(last) === want;
    }, { what: () => `the instance table to list ${want} (last seen ${JSON.stringify(last)})` });
  }

  // Clicks a button ("启动", "删除") in the row of the named instance.
  async clickRowButton(name, label) {
    const button = await this.driver.executeScript(
      `${ROW_NAME}
       const [name, label] = arguments;
       for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
         if (rowName(row) !== name) continue;
         return [...row.querySelectorAll('button')].find((b) => b.textContent.trim() === label) || null;
       }
       return null;`, name, label);
    if (!button) throw new Error(`no button ${JSON.stringify(label)} in a row ${JSON.stringify(name)}`);
    await clickWhenReachable(this.driver, button, `the button ${JSON.stringify(label)}`);
  }

  // Ticks (or unticks) the box of the named row, as a user clicks it; with shift, a range.
  async tickRow(name, { shift = false } = {}) {
    const box = await this.driver.executeScript(
      `${ROW_NAME}
       for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
         if (rowName(row) === arguments[0]) return row.querySelector('.pick_box .el-checkbox__inner');
       }
       return null;`, name);
    if (!box) throw new Error(`no box to tick in a row ${JSON.stringify(name)}`);
    if (!shift) {
      await clickWhenReachable(this.driver, box, `the box of ${JSON.stringify(name)}`);
      return;
    }
    await this.driver.actions().keyDown(Key.SHIFT).click(box).keyUp(Key.SHIFT).perform();
  }

  // The bar's text while rows are ticked ("已选 3 个") or an action runs ("启动中 1/3").
  async bulkText() {
    return this.driver.executeScript(
      `const bar = document.querySelector('.instance_bulk .bulk_count, .instance_bulk .bulk_progress');
       return bar ? bar.textContent.trim() : '';`);
  }

  // Clicks an action of the bar ("启动", "停止", "重启", "删除").
  async clickBulk(label) {
    const button = await displayedWithText(this.driver, '.instance_bulk button', label);
    if (!button) throw new Error(`no action ${JSON.stringify(label)} in the bar`);
    await clickWhenReachable(this.driver, button, `the action ${JSON.stringify(label)}`);
  }

  async clickStart(name) {
    await this.clickRowButton(name, '启动');
  }

  // The 状态 cell of each row, by instance name.
  async statuses() {
    return this.driver.executeScript(
      `${ROW_NAME}
       const out = {};
       for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
         out[rowName(row)] = row.querySelector('td .el-tag').textContent.trim();
       }
       return out;`);
  }

  // The 调试地址 shown in each row, by instance name ('' where none is shown).
  async debugAddresses() {
    return this.driver.executeScript(
      `${ROW_NAME}
       const out = {};
       for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
         const url = row.querySelector('.debug_address_url');
         out[rowName(row)] = url ? url.textContent.trim() : '';
       }
       return out;`);
  }

  async waitForDebugAddress(name, url, timeout = 15000) {
    let last;
    await waitUntil(async () => (last = (await this.debugAddresses())[name]) === url,
      { timeout, what: () => `${name} to show the address ${JSON.stringify(url)} (last seen ${JSON.stringify(last)})` });
  }

  async waitForStatus(name, text, timeout = 10000) {
    let last;
    await waitUntil(async () => (last = (await this.statuses())[name]) === text,
      { timeout, what: () => `${name} to show ${text} (last seen ${last})` });
  }

  // Opens the 更多 menu of the named row by pointing at it, then chooses an entry.
  async chooseRowMenu(name, label) {
    // 更多 is plain markup until the pointer comes to it, then the library's menu in its place:
    // it is looked up afresh for each attempt.
    const findTrigger = async () => {
      const trigger = await this.driver.executeScript(
        `${ROW_NAME}
         for (const row of document.querySelectorAll('.instance_table .el-table__body tbody tr')) {
           if (rowName(row) === arguments[0]) {
             return row.querySelector('.el-dropdown-link');
           }
         }
         return null;`, name);
      if (!trigger) throw new Error(`no row ${JSON.stringify(name)}`);
      return trigger;
    };
    // The menu opens when the pointer enters the trigger: a pointer already resting there, or
    // one that arrives while the page is busy or the last menu is still closing, may need to
    // come again; so may a menu that closes under the click.
    for (let attempt = 1; ; attempt += 1) {
      await waitUntil(async () => {
        for (const menu of await this.driver.findElements(By.css('.el-dropdown-menu'))) {
          if (await menu.isDisplayed().catch(() => false)) return false;
        }
        return true;
      }, { timeout: 5000, what: 'the last menu to close' }).catch(() => {});
      await this.driver.actions().move({ x: 1, y: 1 }).move({ origin: await findTrigger() }).perform();
      try {
        const item = await waitUntil(async () => displayedWithText(this.driver, '.el-dropdown-menu__item', label),
          { timeout: 3000, what: `the menu entry ${label}` });
        await clickWhenReachable(this.driver, item, `the menu entry ${JSON.stringify(label)}`);
        return;
      } catch (error) {
        if (attempt === 3) throw error;
      }
    }
  }

  // The 修改 dialog: types the new name and clicks 保存.
  async renameInDialog(newName) {
    await this.fillDialog('instance_edit', { edit_name: newName });
    await this.waitForDialogClosed('instance_edit');
  }

  // ---- the settings dialogs ----

  // The open dialog of class `dialog` ("instance_edit", "workspace_settings").
  async dialog(dialog) {
    return waitUntil(async () => {
      const found = await this.driver.findElements(By.css(`.${dialog}`));
      return found.length && (await found[0].isDisplayed()) ? found[0] : undefined;
    }, { what: `the dialog ${dialog}` });
  }

  // The values of the dialog's fields, by the class of each field ("edit_name",
  // "settings_remark", "settings_start_urls", "settings_proxy", "settings_args").
  async dialogFields(dialog) {
    await this.dialog(dialog);
    return this.driver.executeScript(
      `const out = {};
       for (const field of document.querySelectorAll('.' + arguments[0] + ' .el-form-item .el-input, .'
           + arguments[0] + ' .el-form-item .el-textarea')) {
         // A number field's input lies inside the element that bears its name.
         const named = field.closest('.el-input-number') ?? field;
         const name = [...named.classList].find((c) => c.startsWith('settings_') || c === 'edit_name');
         out[name] = field.querySelector('input, textarea').value;
       }
       return out;`, dialog);
  }

  // Types each value into its field of the dialog, then clicks 保存. Answers once the click is
  // made; the dialog closes when the backend took the settings.
  async fillDialog(dialog, values) {
    await this.typeInDialog(dialog, values);
    await this.clickInDialog(dialog, '保存');
  }

  // Types each value into its field of the open dialog, by the class of the field.
  async typeInDialog(dialog, values) {
    const box = await this.dialog(dialog);
    // The dialog takes the focus once it has grown into place: keys typed before may be lost.
    await waitUntil(async () => !(await this.driver.executeScript(
      'return arguments[0].closest(".el-overlay").className;', box)).includes('enter'),
    { what: `the dialog ${dialog} to open` });
    for (const [field, value] of Object.entries(values)) {
      const input = await box.findElement(By.css(`.${field} input, .${field} textarea`));
      // Typed again when a key went astray, as a user would.
      for (let attempt = 1; ; attempt += 1) {
        await typeInto(input, value);
        if ((await input.getAttribute('value')) === value) break;
        if (attempt === 3) throw new Error(`the field ${field} of ${dialog} does not take ${JSON.stringify(value)}`);
      }
    }
  }

  // Clicks the button of the open dialog that shows `label`, scrolled to first as a user would.
  async clickInDialog(dialog, label) {
    const button = await waitUntil(() => displayedWithText(this.driver, `.${dialog} button`, label),
      { what: `the button ${label} of ${dialog}` });
    await this.driver.executeScript('arguments[0].scrollIntoView({ block: "nearest" });', button);
    await clickWhenReachable(this.driver, button, `the button ${label}`);
  }

  // Flips a switch of the open dialog ("settings_automation") and answers whether it is on now.
  async flipSwitchInDialog(dialog, name) {
    const box = await this.dialog(dialog);
    const toggle = await box.findElement(By.css(`.${name}`));
    const before = (await toggle.getAttribute('class')).includes('is-checked');
    await clickWhenReachable(this.driver, toggle, `the switch ${name}`);
    await waitUntil(async () => (await toggle.getAttribute('class')).includes('is-checked') !== before,
      { what: `the switch ${name} to flip` });
    return !before;
  }

  async waitForDialogClosed(dialog) {
    await waitUntil(async () => {
      for (const box of await this.driver.findElements(By.css(`.${dialog}`))) {
        if (await box.isDisplayed().catch(() => false)) return false;
      }
      return true;
    }, { what: `the dialog ${dialog} to close` });
  }

  async cancelDialog(dialog) {
    const cancel = await displayedWithText(this.driver, `.${dialog} button`, '取消');
    await clickWhenReachable(this.driver, cancel, 'the button 取消');
    await this.waitForDialogClosed(dialog);
  }

  // ---- flows a user goes through ----

  // Waits until the section's select shows `label`.
  async waitForSelected(section, label) {
    await waitUntil(async () => (await this.selected(section)) === label,
      { what: `the ${section} select to show ${JSON.stringify(label)}` });
  }

  // The first start in an empty directory: the alert, then the prompt, answered with `name`;
  // done once the new workspace is the current one.
  async createFirstWorkspace(name) {
    await this.answerMessageBox('请先创建工作空间', { button: 'OK' });
    await this.answerMessageBox('请输入工作空间名称', { input: name, button: '确定' });
    await this.waitForSelected('workspace_conf', name);
  }

  // Another workspace through the workspace section's button; done once it is listed.
  async addWorkspace(name) {
    await this.clickAddWorkspace();
    await this.answerMessageBox('请输入工作空间名称', { input: name, button: '确定' });
    await waitUntil(async () => (await this.options('workspace_conf')).includes(name),
      { what: `${name} among the workspaces` });
  }

  // Each instance typed into the field and added with its button; done once each is in the table.
  async addInstances(names) {
    for (const name of names) {
      await this.typeInstanceName(name);
      await this.clickAddInstance();
      await waitUntil(async () => (await this.rows()).includes(name), { what: `${name} in the table` });
    }
  }

  // ---- the page's bindings, called directly ----

  // Calls main.<service>.<operation> with the arguments (JSON values) and answers
  // { ok: true, value } or { ok: false, error } as the promise settled.
  async call(service, operation, ...args) {
    return this.driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const [service, operation, args] = arguments;
       try {
         window.lumoset.main[service][operation](...args).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error: String(error) }));
       } catch (error) {
         done({ ok: false, thrown: String(error) });
       }`, service, operation, args);
  }

  // Sends one page-log line.
  async pageLog(level, value) {
    await this.driver.executeScript('window.lumoset.log[arguments[0]](arguments[1]);', level, value);
  }

  async reload() {
    await this.driver.navigate().refresh();
    await this.session.waitForPage();
  }
}
