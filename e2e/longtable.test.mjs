// A workspace of 1,000 instances in the real window: the table makes the rows near the view as
// the window scrolls, the page keeps the height of every row, and a row reached by scrolling
// acts on its own instance.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';

const names = Array.from({ length: 1000 }, (_, i) => `p${String(i).padStart(4, '0')}`);

scenario('a workspace of 1,000 instances: rows made as the window scrolls, each acting on its own instance',
  { defaultBrowser: 'locking-chrome' }, async ({ sandbox, open }) => {
    for (const name of names) mkdirSync(sandbox.path('data', 'big', name), { recursive: true });
    writeFileSync(sandbox.path('data', 'big', 'workspace.json'), JSON.stringify({
      browserPath: sandbox.browsers['locking-chrome'], browserType: 'chrome', workspace: 'big',
    }));
    writeFileSync(sandbox.path('conf.json'), JSON.stringify({ Path: '', lastWorkspace: 'big' }));
    const { session, home } = await open();
    const { driver } = session;
    const page = (script) => driver.executeScript(script);

    await waitUntil(async () => (await home.rows())[0] === 'p0000', { timeout: 30000, what: 'the first rows' });
    const consecutive = (rows) => rows.every((name, i) => i === 0 || names.indexOf(name) === names.indexOf(rows[0]) + i);
    const top = await home.rows();
    assert.ok(top.length < 100, `${top.length} rows made for the first view`);
    assert.ok(consecutive(top));

    // The page is as high as if every row were made.
    const geometry = await page(`
      const row = document.querySelector('.instance_table .el-table__row').getBoundingClientRect();
      const body = document.querySelector('.instance_table .el-table__body-wrapper').getBoundingClientRect();
      return { rowHeight: row.height, bodyTop: body.top + window.scrollY, bodyHeight: body.height,
               pageHeight: document.documentElement.scrollHeight };`);
    assert.ok(Math.abs(geometry.bodyHeight - 1000 * geometry.rowHeight) < 2, JSON.stringify(geometry));

    // Scrolled to row 500: it is made, in view, among its neighbours in order.
    await page(`window.scrollTo(0, ${geometry.bodyTop + 500 * geometry.rowHeight - 100})`);
    await waitUntil(async () => (await home.rows()).includes('p0500'), { what: 'row p0500' });
    const middle = await home.rows();
    assert.ok(!middle.includes('p0000') && consecutive(middle), middle.join(','));
    const inView = await page(`
      const tr = [...document.querySelectorAll('.instance_table .el-table__row')]
        .find((r) => r.querySelector('.instance_name').textContent === 'p0500');
      const box = tr.getBoundingClientRect();
      return box.top >= 0 && box.bottom <= window.innerHeight;`);
    assert.ok(inView, 'row p0500 in view');

    try {
      // Its 启动 starts that instance, and its 更多 menu stops it.
      await home.clickStart('p0500');
      await home.waitForStatus('p0500', '运行中', 5000);
      assert.equal(processesUsing(sandbox.path('data', 'big', 'p0500')).length > 0, true);
      assert.deepEqual(processesUsing(sandbox.path('data', 'big', 'p0501')), []);
      await home.waitForNoToasts();
      await home.chooseRowMenu('p0500', '停止');
      assert.equal(await home.toast('已停止'), 'success');
      await home.waitForStatus('p0500', '未运行', 5000);
    } finally {
      killAll(processesUsing(sandbox.work));
    }

    // At the end: the last rows, striped as the same rows would be with every row made.
    await page('window.scrollTo(0, document.documentElement.scrollHeight)');
    await waitUntil(async () => (await home.rows()).at(-1) === 'p0999', { what: 'the last row' });
    const stripes = await page(`
      return [...document.querySelectorAll('.instance_table .el-table__row')].map((r) =>
        [r.querySelector('.instance_name').textContent, r.classList.contains('el-table__row--striped')]);`);
    for (const [name, striped] of stripes) assert.equal(striped, names.indexOf(name) % 2 === 1, name);
  });
