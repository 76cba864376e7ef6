import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import PickerView from '../../src/views/PickerView.vue'
import { deferred, fail, installLumoset, ok } from '../fakeLumoset'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))

const LINK = 'https://shop.example.com/orders/2026/12/17?page=3&sort=newest'

// Every workspace's instances as the backend offers them: running first, then by last start.
// "beta" is a name in two workspaces.
const ENTRIES = [
  { workspace: 'team', name: 'shop-a', remark: '店铺 Main', running: true, lastStarted: '2026-12-17T09:00:00Z' },
  { workspace: 'Home', name: 'beta', remark: '', running: false, lastStarted: '2026-12-16T09:00:00Z' },
  { workspace: 'team', name: 'Alpha', remark: '客服', running: false, lastStarted: '2026-12-15T09:00:00Z' },
  { workspace: 'team', name: 'beta', remark: '', running: false, lastStarted: null },
]
const ROWS = ENTRIES.map((e) => `${e.workspace}/${e.name}`)

const view = { wrapper: undefined, fake: undefined }

// Opens the picker against the answers (the link and ENTRIES unless told otherwise), lets its
// reads finish and forgets them.
async function openPicker(answers = {}) {
  view.fake = installLumoset({ GetLink: ok({ url: LINK, host: 'shop.example.com' }), ListPickInstances: ok(ENTRIES), ...answers })
  view.wrapper = mount(PickerView, { global: { plugins: [{ install: installElementPlus }] }, attachTo: document.body })
  await flushPromises()
  view.fake.calls.length = 0
  return view.fake
}

const searchInput = () => view.wrapper.find('.picker_search input').element
const rowElements = () => view.wrapper.findAll('.picker_row')
// A row as "workspace/name", the way ROWS names them.
const rows = () =>
  rowElements().map((r) => `${r.find('.picker_workspace').text()}/${r.find('.picker_name').text()}`)
const highlighted = () => rowElements().findIndex((r) => r.classes().includes('highlighted'))

async function search(text) {
  await view.wrapper.find('.picker_search input').setValue(text)
  await flushPromises()
}

async function press(key, { target = searchInput(), ...init } = {}) {
  target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init }))
  await flushPromises()
}

async function tickRemember() {
  await view.wrapper.find('.picker_remember input').setValue(true)
  await flushPromises()
}

beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'warn')
})

afterEach(() => {
  view.wrapper?.unmount()
  view.wrapper = undefined
  const unresolved = console.warn.mock.calls.filter(([text]) => String(text).includes('Failed to resolve component'))
  expect(unresolved).toEqual([])
})

describe('the link picker', () => {
  it('shows the link whole on hover, every instance with its workspace, remark and running tag, the first highlighted and the search box focused', async () => {
    await openPicker()
    const link = view.wrapper.find('.picker_link')
    expect(link.text()).toBe(LINK)
    expect(link.attributes('title')).toBe(LINK)
    expect(rows()).toEqual(ROWS)
    expect(rowElements().map((r) => r.find('.picker_remark').exists() && r.find('.picker_remark').text())).toEqual([
      '店铺 Main',
      false,
      '客服',
      false,
    ])
    expect(rowElements().map((r) => r.find('.picker_running').exists())).toEqual([true, false, false, false])
    expect(rowElements()[0].find('.picker_running').text()).toBe('运行中')
    expect(highlighted()).toBe(0)
    expect(document.activeElement).toBe(searchInput())
    expect(view.wrapper.find('.picker_remember').text()).toBe('以后此网站都用这个实例打开')
  })

  it.each([
    { text: 'ALPHA', shows: ['team/Alpha'], what: 'a name, in any case' },
    { text: 'main', shows: ['team/shop-a'], what: 'a remark' },
    { text: '客服', shows: ['team/Alpha'], what: 'CJK' },
    { text: 'home', shows: ['Home/beta'], what: 'a workspace' },
    { text: 'team', shows: ['team/shop-a', 'team/Alpha', 'team/beta'], what: 'many, in the backend order' },
    { text: 'be', shows: ['Home/beta', 'team/beta'], what: 'one name in two workspaces' },
    { text: 'zzz', shows: [], what: 'nothing' },
  ])('shows the rows whose name, remark or workspace contains $what ("$text")', async ({ text, shows }) => {
    await openPicker()
    await search(text)
    expect(rows()).toEqual(shows)
    expect(view.wrapper.find('.picker_none').exists()).toBe(shows.length === 0)
    await search('')
    expect(rows()).toEqual(ROWS)
  })

  // The highlight stops at the first and at the last row; it does not wrap around.
  it.each([
    { keys: ['ArrowDown'], at: 1 },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowUp'], at: 1 },
    { keys: ['ArrowUp'], at: 0, what: 'stops at the first' },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown'], at: 3, what: 'stops at the last' },
    { keys: ['ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowDown', 'ArrowUp'], at: 2 },
  ])('moves the highlight with $keys', async ({ keys, at }) => {
    await openPicker()
    for (const key of keys) await press(key)
    expect(highlighted()).toBe(at)
    expect(view.fake.calls).toEqual([])
  })

  it('takes the arrows and Enter with the focus elsewhere too', async () => {
    await openPicker()
    searchInput().blur()
    await press('ArrowDown', { target: document.body })
    expect(highlighted()).toBe(1)
    await press('Enter', { target: document.body })
    expect(view.fake.calls).toEqual([['OpenPicked', 'Home', 'beta', false]])
  })

  it.each([
    { remember: false, text: 'beta', down: 1, opens: ['team', 'beta'] },
    { remember: true, text: 'beta', down: 1, opens: ['team', 'beta'] },
    { remember: true, text: '', down: 0, opens: ['team', 'shop-a'] },
    { remember: false, text: 'TEAM', down: 2, opens: ['team', 'beta'] },
  ])(
    'Enter opens the highlighted row of the search "$text" (down $down) with remember $remember',
    async ({ remember, text, down, opens }) => {
      await openPicker()
      await search(text)
      for (let i = 0; i < down; i += 1) await press('ArrowDown')
      if (remember) await tickRemember()
      await press('Enter')
      expect(view.fake.calls).toEqual([['OpenPicked', ...opens, remember]])
    },
  )

  it('highlights the first row again after each change of the search, and Enter with no row opens nothing', async () => {
    await openPicker()
    await press('ArrowDown')
    await press('ArrowDown')
    await search('a')
    expect(highlighted()).toBe(0)
    await search('zzz')
    await press('Enter')
    expect(view.fake.calls).toEqual([])
  })

  it('leaves Enter to the input method while it composes', async () => {
    await openPicker()
    await press('Enter', { isComposing: true })
    expect(view.fake.calls).toEqual([])
  })

  it('opens a clicked row, and nothing more while that open is under way', async () => {
    const answer = deferred()
    await openPicker({ OpenPicked: () => answer.promise })
    await tickRemember()
    await rowElements()[2].trigger('click')
    await rowElements()[1].trigger('click')
    await press('Enter')
    expect(view.fake.calls).toEqual([['OpenPicked', 'team', 'Alpha', true]])
    answer.resolve(ok())
    await flushPromises()
    // The backend closes the window after this answer: the picker asks nothing more.
    await rowElements()[1].trigger('click')
    expect(view.fake.calls).toEqual([['OpenPicked', 'team', 'Alpha', true]])
  })

  it('shows a refused open and stays for another choice', async () => {
    const answers = [fail('实例不存在'), ok()]
    await openPicker({ OpenPicked: () => answers.shift() })
    await rowElements()[3].trigger('click')
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([['实例不存在']])
    expect(view.wrapper.find('.picker_list').classes()).not.toContain('opening')
    expect(rows()).toEqual(ROWS)
    await press('Enter')
    expect(view.fake.calls).toEqual([
      ['OpenPicked', 'team', 'beta', false],
      ['OpenPicked', 'team', 'shop-a', false],
    ])
  })

  it.each([
    [true, [['OpenPicked', 'team', 'Alpha', false], ['ForceOpenPicked', 'team', 'Alpha', false]]],
    [false, [['OpenPicked', 'team', 'Alpha', false]]],
  ])(
    'asks before it opens a profile a newer browser wrote, and opens it forced only when confirmed (%s)',
    async (confirm, opens) => {
      const newer = { code: 1, msg: '配置文件来自更新版本的浏览器', data: { profileVersion: '121.0', browserVersion: '118.0' } }
      await openPicker({ OpenPicked: newer, ForceOpenPicked: ok() })
      ElMessageBox.confirm.mockImplementationOnce(() => (confirm ? Promise.resolve('confirm') : Promise.reject('cancel')))
      await rowElements()[2].trigger('click')
      await flushPromises()
      expect(ElMessageBox.confirm.mock.calls.map(([message]) => message)).toEqual([
        '配置文件来自更新版本的浏览器 (121.0)，用当前浏览器 (118.0) 打开可能丢失数据，仍要启动？',
      ])
      expect(view.fake.calls).toEqual(opens)
      expect(ElMessage.warning).not.toHaveBeenCalled()
      // Declined, the picker stays for another choice; opened, it waits for its window to close.
      expect(view.wrapper.find('.picker_list').classes().includes('opening')).toBe(confirm)
    },
  )

  it('Escape closes the window and opens nothing', async () => {
    await openPicker()
    await press('ArrowDown')
    await press('Escape')
    expect(view.fake.calls).toEqual([['ClosePicker']])
  })

  it('says there is no instance yet and offers to open the link without one', async () => {
    const answers = [fail('当前工作空间没有设置浏览器'), ok()]
    await openPicker({ ListPickInstances: ok(null), OpenWithoutProfile: () => answers.shift() })
    const empty = view.wrapper.find('.picker_empty')
    expect(empty.find('.picker_empty_title').text()).toBe('还没有实例')
    expect(rowElements()).toEqual([])
    expect(view.wrapper.find('.picker_remember').exists()).toBe(false)
    expect(view.wrapper.find('.picker_search').exists()).toBe(false)
    const button = empty.findAll('button').find((b) => b.text() === '用浏览器直接打开')
    await button.trigger('click')
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([['当前工作空间没有设置浏览器']])
    await button.trigger('click')
    await flushPromises()
    expect(view.fake.calls).toEqual([['OpenWithoutProfile'], ['OpenWithoutProfile']])
    await press('Enter', { target: document.body })
    expect(view.fake.calls).toHaveLength(2)
  })

  it('shows neither rows nor "no instance yet" before the instances are answered', async () => {
    const listing = deferred()
    await openPicker({ ListPickInstances: () => listing.promise })
    expect(view.wrapper.find('.picker_empty').exists()).toBe(false)
    expect(view.wrapper.find('.picker_none').exists()).toBe(false)
    listing.resolve(ok(ENTRIES))
    await flushPromises()
    expect(rows()).toEqual(ROWS)
  })
})
