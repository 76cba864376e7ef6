import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { SHARING_INTERVAL } from '../../src/composables/sharing/useInstanceSharing'
import { home, open, rowButton, rows, table, tableRows, twoWorkspaces, useHomeView } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// w1 shared: "a" held by another machine, "b" waiting for its upload, "s" only on the server.
const shared = () => {
  const answers = twoWorkspaces()
  Object.assign(answers.state.workspaces.w1, {
    remote: { url: 'https://dav.example/lumoset/', user: 'alice' },
    holders: [{ name: 'a', host: 'pc-2', user: 'bob', since: '2024-05-01T08:30:00Z' }],
    unsynced: ['b'],
    server: [
      { name: 'a', version: 3 },
      { name: 's', version: 1 },
    ],
  })
  return answers
}
const stateCells = () => tableRows().map((tr) => tr.findAll('td')[2].find('.el-tag'))
const states = () => stateCells().map((tag) => tag.text())
const sharingReads = () => home.fake.polls.filter(([op]) => op === 'ListInstanceHolders' || op === 'ListInstanceSync')

describe('the 状态 of a shared workspace', () => {
  beforeEach(() => vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] }))
  afterEach(() => vi.useRealTimers())

  it('tells the instance another machine holds, the one not uploaded yet and the one only on the server', async () => {
    const answers = shared()
    answers.state.workspaces.w1.running = { b: true }
    await open(answers)
    expect(rows()).toEqual(['a', 'b', 's'])
    // A running browser is told first; the upload waits for it to end.
    expect(states()).toEqual(['使用中 (pc-2)', '运行中', '仅在服务器'])
    const [held, , remote] = stateCells()
    expect(held.attributes('title')).toMatch(/^正在 pc-2 上使用（bob，自 2024-05-0\d \d\d:\d\d）$/)
    expect(held.classes()).toContain('el-tag--danger')
    expect(remote.attributes('title')).toBe('只在共享文件夹中，首次启动时取回本机')

    delete answers.state.workspaces.w1.running.b
    answers.state.workspaces.w1.holders = []
    await vi.advanceTimersByTimeAsync(SHARING_INTERVAL)
    await home.wrapper.vm.status.refresh()
    await flushPromises()
    expect(states()).toEqual(['未运行', '未同步', '仅在服务器'])
  })

  it('marks an instance whose record on the server cannot be read, here or only there, and keeps its row', async () => {
    const answers = shared()
    answers.state.workspaces.w1.damaged = ['b', 's']
    await open(answers)
    expect(rows()).toEqual(['a', 'b', 's'])
    expect(states()).toEqual(['使用中 (pc-2)', '服务器记录已损坏', '服务器记录已损坏'])
    expect(stateCells()[1].classes()).toContain('el-tag--danger')
    expect(stateCells()[1].attributes('title')).toBe('共享文件夹中这个实例的记录无法读取，修复之前不能启动')
  })

  it('keeps the row of an instance brought down from the server: 运行中 with its menu and 停止, then here', async () => {
    await open(shared())
    const buttons = (index) => tableRows()[index].findAll('button').map((b) => b.text())
    expect(states()[2]).toBe('仅在服务器')
    await rowButton(2, '启动').trigger('click')
    await flushPromises()
    expect(rows()).toEqual(['a', 'b', 's'])
    expect(states()[2]).toBe('运行中')
    // An instance here: 删除 and the menu that holds 停止.
    expect(buttons(2)).toEqual(['启动', '删除'])
    expect(tableRows()[2].find('.more_slot').exists()).toBe(true)
    table().vm.$emit('stop', 's')
    await flushPromises()
    expect(home.fake.calls).toContainEqual(['StopInstance', 's'])
    expect(rows()).toEqual(['a', 'b', 's'])
    expect(states()[2]).toBe('未运行')
  })

  it('lists the instances only on the server among those here, by name, with only 启动', async () => {
    const answers = shared()
    answers.state.workspaces.w1.server.push({ name: '0', version: 2 }, { name: 'ab', version: 2 })
    await open(answers)
    expect(rows()).toEqual(['0', 'a', 'ab', 'b', 's'])
    const buttons = (index) => tableRows()[index].findAll('button').map((b) => b.text())
    expect(buttons(0)).toEqual(['启动'])
    expect(buttons(1)).toEqual(['启动', '删除'])
    expect(tableRows()[0].find('.more_slot').exists()).toBe(false)
    expect(tableRows()[1].find('.more_slot').exists()).toBe(true)

    await rowButton(0, '启动').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toContainEqual(['StartInstance', '0'])
  })

  it('starts an instance another machine holds, and shows why the backend refused', async () => {
    const held = '实例正在 pc-2 上使用（bob，自 2024-05-01T08:30:00Z）'
    const answers = { ...shared(), StartInstance: () => ({ code: 1, msg: held, data: null }) }
    await open(answers)
    const { ElMessage } = await import('element-plus')
    const before = sharingReads().length
    await expect(home.wrapper.vm.instances.start('a')).rejects.toMatchObject({ msg: held })
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([[held]])
    // Asked again at once after the page's own start.
    expect(sharingReads().length).toBe(before + 2)
  })

  it('asks the server only while the workspace is shared, and again every interval', async () => {
    const answers = shared()
    answers.state.workspaces.w2.remote = undefined
    await open(answers)
    expect(sharingReads()).toEqual([['ListInstanceHolders'], ['ListInstanceSync']])
    await vi.advanceTimersByTimeAsync(SHARING_INTERVAL)
    expect(sharingReads()).toHaveLength(4)

    // Another workspace that is not shared: its rows tell nothing of a server, and nothing asks.
    await home.wrapper.vm.workspaces.change('w2')
    await flushPromises()
    expect(rows()).toEqual(['c'])
    expect(states()).toEqual(['未运行'])
    home.fake.polls.length = 0
    await vi.advanceTimersByTimeAsync(SHARING_INTERVAL * 3)
    expect(sharingReads()).toEqual([])
  })

  it('asks nothing of a workspace that was never shared, and starts asking once it is', async () => {
    await open(twoWorkspaces())
    await vi.advanceTimersByTimeAsync(SHARING_INTERVAL * 2)
    expect(sharingReads()).toEqual([])
    home.fake.answers.state.workspaces.w1.remote = { url: 'https://dav.example/lumoset/', user: 'alice' }
    home.wrapper.vm.settingsDialog.$emit('shared')
    await flushPromises()
    expect(sharingReads()).toEqual([['ListInstanceHolders'], ['ListInstanceSync']])
  })
})

describe('an instance brought down from the server before its start', () => {
  it('shows the download in the transfer dialog from its first event until the start ends', async () => {
    let finish
    const answers = {
      ...shared(),
      StartInstance: () => new Promise((done) => (finish = () => done({ code: 200, msg: 'success', data: null }))),
    }
    await open(answers)
    const title = () => document.querySelector('.transfer_progress .el-dialog__title')?.textContent
    await rowButton(2, '启动').trigger('click')
    await flushPromises()
    // A start that downloads nothing shows nothing.
    expect(home.wrapper.vm.transfer.title).toBe('')
    home.fake.emit('ProfileProgress', { action: 'download', bytesDone: 512, bytesTotal: 2048, filesDone: 1, filesTotal: 4 })
    await flushPromises()
    expect(title()).toBe('取回实例 s')
    expect(home.wrapper.vm.transfer.percentage).toBe(25)
    // Another work's late events change nothing.
    home.fake.emit('ProfileProgress', { action: 'export', bytesDone: 2048, bytesTotal: 2048, filesDone: 4, filesTotal: 4 })
    expect(home.wrapper.vm.transfer.percentage).toBe(25)
    finish()
    await flushPromises()
    expect(home.wrapper.vm.transfer.title).toBe('')
  })
})
