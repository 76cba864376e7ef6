// Many instances at once in the real window: three rows ticked (one click and a shift-click),
// started together with Debian's real Chromium, seen running, stopped together, and no process
// left behind.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { describe } from 'node:test';
import { waitUntil } from './lib/index.mjs';
import { scenario } from './lib/fixture.mjs';
import { killAll, processesUsing } from './lib/processes.mjs';

describe('bulk actions', () => {
  scenario("three ticked rows start together in Debian's chromium and stop together",
    { defaultBrowser: 'chromium' }, async ({ sandbox, open }) => {
      if (!existsSync('/usr/bin/chromium')) throw new Error('/usr/bin/chromium is not installed');
      const { home } = await open();
      await home.createFirstWorkspace('real');
      await home.addInstances(['a', 'b', 'c', 'd']);
      const team = sandbox.path('data', 'real');
      try {
        await home.tickRow('a');
        await home.tickRow('c', { shift: true });
        await waitUntil(async () => (await home.bulkText()) === '已选 3 个' || undefined,
          { what: async () => `the bar to say 已选 3 个 (it says ${JSON.stringify(await home.bulkText())})` });

        await home.clickBulk('启动');
        for (const name of ['a', 'b', 'c']) await home.waitForStatus(name, '运行中', 30000);
        assert.equal((await home.statuses()).d, '未运行');
        // A browser's first start in a new profile may start itself again: stop the ones that
        // hold the profiles once they have settled.
        await new Promise((done) => setTimeout(done, 3000));
        for (const name of ['a', 'b', 'c']) await home.waitForStatus(name, '运行中', 20000);

        await waitUntil(async () => (await home.bulkText()) === '已选 3 个' || undefined,
          { timeout: 20000, what: async () => `the start to end (the bar says ${JSON.stringify(await home.bulkText())})` });
        await home.waitForNoToasts();
        await home.clickBulk('停止');
        for (const name of ['a', 'b', 'c']) await home.waitForStatus(name, '未运行', 20000);
        await waitUntil(() => processesUsing(team).length === 0 || undefined,
          { timeout: 10000, what: () => `no chromium left (${processesUsing(team)})` });
      } finally {
        killAll(processesUsing(team));
      }
    });
});
