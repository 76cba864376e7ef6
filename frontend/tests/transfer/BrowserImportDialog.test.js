import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h, ref } from 'vue'
import { ElMessage, ElMessageBox, ElProgress } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import BrowserImportDialog from '../../src/components/transfer/BrowserImportDialog.vue'
import { byteSize } from '../../src/utils/byteSize'
import { deferred, fail, installLumoset, ok } from '../fakeLumoset'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))

const DIALOG = '.browser_import'

// What ListImportableProfiles finds: two Chromium-family profiles named alike, one held by its
// browser, and Firefox profiles whose names are no valid instance names as they are.
const PROFILES = [
  { browser: 'Google Chrome', type: 'chrome', name: '工作', path: '/h/.config/google-chrome/Default', size: 1288490189, running: false },
  { browser: 'Chromium', type: 'chrome', name: 'Default', path: '/h/.config/chromium/Default', size: 300, running: false },
  { browser: 'Microsoft Edge', type: 'edge', name: 'Default', path: '/h/.config/microsoft-edge/Default', size: 2048, running: true },
  { browser: 'Firefox', type: 'firefox', name: 'a/b', path: '/h/.mozilla/firefox/x.a', size: 100, running: false },
  { browser: 'Firefox (Snap)', type: 'firefox', name: '..', path: '/h/snap/firefox/common/.mozilla/firefox/y', size: 512, running: false },
]

// The dialog as the view will hold it: v-model:visible, and a count of 'imported'.
const host = { wrapper: undefined, fake: undefined, visible: undefined, imported: 0 }

async function openDialog(answers = {}, browserType = '') {
  host.fake = installLumoset({
    ListImportableProfiles: ok(structuredClone(PROFILES)),
    ListInstance: ok(['a', 'Default']),
    ...answers,
  })
  host.visible = ref(true)
  host.imported = 0
  const Host = {
    setup: () => () =>
      h(BrowserImportDialog, {
        visible: host.visible.value,
        browserType,
        'onUpdate:visible': (value) => (host.visible.value = value),
        onImported: () => (host.imported += 1),
      }),
  }
  host.wrapper = mount(Host, { global: { plugins: [{ install: installElementPlus }] }, attachTo: document.body })
  await flushPromises()
  host.fake.calls.length = 0
}

const rows = () => [...document.querySelectorAll(`${DIALOG} .import_item`)]
const shownRows = () =>
  rows().map((row) => ({
    browser: row.querySelector('.import_browser').textContent,
    profile: row.querySelector('.import_profile_name').textContent,
    size: row.querySelector('.import_size').textContent,
    running: row.querySelector('.import_running')?.textContent ?? null,
    disabled: row.querySelector('.import_check input').disabled,
  }))
const nameInput = (index) => rows()[index].querySelector('.import_name input')
async function choose(...indexes) {
  for (const index of indexes) rows()[index].querySelector('.import_check input').click()
  await flushPromises()
}
async function rename(index, name) {
  const input = nameInput(index)
  input.value = name
  input.dispatchEvent(new Event('input'))
  await flushPromises()
}
const dialogButton = (text) =>
  [...document.querySelectorAll(`${DIALOG} button`)].find((b) => b.textContent.trim() === text)
async function click(text) {
  dialogButton(text).click()
  await flushPromises()
}
const progress = () => ({
  percentage: host.wrapper.findComponent(ElProgress).props('percentage'),
  text: document.querySelector(`${DIALOG} .import_progress_text`).textContent,
})
const imports = () => host.fake.calls.filter(([op]) => op === 'ImportProfile')

// ImportProfile answered by hand, one deferred answer per call in order.
function heldImports() {
  const held = []
  return {
    held,
    ImportProfile: () => {
      const answer = deferred()
      held.push(answer)
      return answer.promise
    },
  }
}

beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'warn')
  vi.spyOn(console, 'log')
  ElMessageBox.alert.mockResolvedValue('confirm')
})

afterEach(() => {
  host.wrapper?.unmount()
  host.wrapper = undefined
  const unresolved = console.warn.mock.calls.filter(([text]) => String(text).includes('Failed to resolve component'))
  expect(unresolved).toEqual([])
  expect(console.log).not.toHaveBeenCalled()
})

describe('byteSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048576, '1 MB'],
    [1288490189, '1.2 GB'],
    [150 * 1024 * 1024, '150 MB'],
  ])('writes %i bytes as %s', (bytes, text) => {
    expect(byteSize(bytes)).toBe(text)
  })
})

describe('the 从浏览器导入 dialog', () => {
  it('lists what was found with sizes, and marks a profile its browser holds, which cannot be chosen', async () => {
    await openDialog()
    expect(shownRows()).toEqual([
      { browser: 'Google Chrome', profile: '工作', size: '1.2 GB', running: null, disabled: false },
      { browser: 'Chromium', profile: 'Default', size: '300 B', running: null, disabled: false },
      { browser: 'Microsoft Edge', profile: 'Default', size: '2 KB', running: '运行中', disabled: true },
      { browser: 'Firefox', profile: 'a/b', size: '100 B', running: null, disabled: false },
      { browser: 'Firefox (Snap)', profile: '..', size: '512 B', running: null, disabled: false },
    ])
    await choose(2)
    expect(nameInput(2)).toBeNull()
    expect(dialogButton('导入').disabled).toBe(true)
  })

  it('offers only the profiles of the workspace\'s browser type, marking the others', async () => {
    await openDialog({}, 'firefox')
    const marks = rows().map((row) => row.querySelector('.import_other_type')?.textContent ?? null)
    expect(marks).toEqual(['类型不同', '类型不同', null, null, null])
    expect(shownRows().map((row) => row.disabled)).toEqual([true, true, true, false, false])
    await choose(0, 3)
    expect(nameInput(0)).toBeNull()
    await click('导入')
    expect(imports()).toEqual([['ImportProfile', '/h/.mozilla/firefox/x.a', 'a_b']])
  })

  it('names each chosen profile after itself, made valid and unlike the instances and the other names', async () => {
    await openDialog()
    await choose(0, 1, 3, 4)
    expect([0, 1, 3, 4].map((i) => nameInput(i).value)).toEqual(['工作', 'Default 2', 'a_b', '导入'])
  })

  it('says so when no browser profile was found', async () => {
    await openDialog({ ListImportableProfiles: ok(null) })
    expect(rows()).toEqual([])
    expect(document.querySelector(`${DIALOG} .import_none`).textContent).toBe('没有找到本机浏览器的配置文件')
  })

  it('imports the chosen ones one after another under one progress bar over all their bytes', async () => {
    const answers = heldImports()
    await openDialog(answers)
    await choose(1, 3)
    await rename(3, '  狐狸 ')
    await click('导入')
    expect(imports()).toEqual([['ImportProfile', '/h/.config/chromium/Default', 'Default 2']])
    host.fake.emit('ProfileProgress', { action: 'import', bytesDone: 100, bytesTotal: 300, filesDone: 1, filesTotal: 3 })
    // Another copy's progress is not this one's.
    host.fake.emit('ProfileProgress', { action: 'export', bytesDone: 290, bytesTotal: 300, filesDone: 2, filesTotal: 3 })
    await flushPromises()
    expect(progress()).toEqual({ percentage: 25, text: '导入中 100 B / 400 B' })
    expect(dialogButton('导入').disabled).toBe(true)

    answers.held[0].resolve(ok())
    await flushPromises()
    expect(imports()).toEqual([
      ['ImportProfile', '/h/.config/chromium/Default', 'Default 2'],
      ['ImportProfile', '/h/.mozilla/firefox/x.a', '狐狸'],
    ])
    host.fake.emit('ProfileProgress', { action: 'import', bytesDone: 50, bytesTotal: 100, filesDone: 1, filesTotal: 2 })
    await flushPromises()
    expect(progress()).toEqual({ percentage: 87, text: '导入中 350 B / 400 B' })

    // The profile the browser held links in came without them, and the toast says so.
    answers.held[1].resolve(ok('（已略过 3 个链接）'))
    await flushPromises()
    expect(ElMessage.success.mock.calls).toEqual([['已导入 2 个：狐狸（已略过 3 个链接）']])
    expect(host.imported).toBe(1)
    expect(host.visible.value).toBe(false)
  })

  it('lists the profiles that failed with their messages and keeps them chosen', async () => {
    await openDialog({
      ImportProfile: (path) => (path.includes('chromium') ? fail('请先关闭该浏览器') : ok()),
    })
    await choose(0, 1, 3)
    await click('导入')
    expect(imports()).toHaveLength(3)
    expect(ElMessageBox.alert.mock.calls).toEqual([
      ['1 个配置文件未能导入：\nChromium Default → Default 2：请先关闭该浏览器', '提示', { customClass: 'bulk_failures' }],
    ])
    expect(host.imported).toBe(1)
    expect(host.visible.value).toBe(true)
    expect(rows().map((row) => row.querySelector('.import_check input').checked)).toEqual([
      false,
      true,
      false,
      false,
      false,
    ])
  })

  it('取消 cancels the import under way and begins none of the rest', async () => {
    const answers = heldImports()
    await openDialog(answers)
    await choose(0, 1, 3)
    await click('导入')
    await click('取消')
    expect(host.fake.calls.filter(([op]) => op === 'CancelInstances')).toEqual([['CancelInstances']])
    answers.held[0].resolve(fail('已取消'))
    await flushPromises()
    expect(imports()).toHaveLength(1)
    expect(ElMessageBox.alert.mock.calls[0][0]).toBe(
      '3 个配置文件未能导入：\nGoogle Chrome 工作 → 工作：已取消\nChromium Default → Default 2：已取消\nFirefox a/b → a_b：已取消',
    )
    expect(host.imported).toBe(0)
    expect(host.visible.value).toBe(true)
  })

  it.each([
    { what: 'an invalid name', edit: () => rename(1, '..'), alert: '实例名称不合法：..' },
    { what: 'a name with a separator', edit: () => rename(1, 'x/y'), alert: '实例名称不合法：x/y' },
    { what: 'two alike names', edit: () => rename(1, ' 工作'), alert: '实例名称重复：工作' },
  ])('imports nothing with $what', async ({ edit, alert }) => {
    await openDialog()
    await choose(0, 1)
    await edit()
    await click('导入')
    expect(ElMessageBox.alert.mock.calls).toEqual([[alert, '提示']])
    expect(imports()).toEqual([])
  })

  it('取消 closes the dialog when nothing is being imported, and the list is read again when it opens', async () => {
    await openDialog()
    await click('取消')
    expect(host.visible.value).toBe(false)
    expect(host.fake.calls).toEqual([])
    host.visible.value = true
    await flushPromises()
    expect(host.fake.calls).toEqual([['ListImportableProfiles'], ['ListInstance']])
    expect(rows()).toHaveLength(5)
  })
})
