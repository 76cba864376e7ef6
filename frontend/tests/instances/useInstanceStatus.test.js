import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { deferred, fail, ok } from '../fakeLumoset'
import { home, openSettled, useHomeView } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

describe('running status', () => {
  const statusOf = () =>
    home.wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.find('.el-tag').element.textContent.trim())
  // What the backend's status job sends when it finds the states changed.
  const backendSends = () => home.fake.emit('InstanceStatus', home.fake.answers.InstanceStatusChanges(-1).data)

  it('shows each row running or not, and follows what the backend sends without a reload', async () => {
    await openSettled()
    expect(statusOf()).toEqual(['未运行', '未运行'])
    home.fake.answers.state.workspaces.w1.running = { b: true }
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '运行中'])
    expect(home.wrapper.findAll('.instance_table .el-tag--success')).toHaveLength(1)
    home.fake.answers.state.workspaces.w1.running = {}
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '未运行'])
    expect(home.fake.calls).toEqual([])
  })

  it('shows a profile another program holds with that program, and no longer once it lets go', async () => {
    await openSettled()
    const tags = () => home.wrapper.findAll('.instance_table .el-table__body tr .el-tag')
    const w1 = home.fake.answers.state.workspaces.w1
    w1.running = { b: true }
    w1.occupied = { a: 4242 }
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['被其他程序占用（进程 4242）', '运行中'])
    expect(tags()[0].classes()).toContain('el-tag--danger')
    expect(tags()[0].attributes('title')).toContain('被其他程序占用（进程 4242）')
    // A holder the system does not name, and another pid for the same row.
    w1.running = {}
    w1.occupied = { a: 5151, b: 0 }
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['被其他程序占用（进程 5151）', '被其他程序占用'])
    w1.occupied = {}
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '未运行'])
    expect(home.fake.calls).toEqual([])
  })

  it('asks for nothing while nothing changes, and stops listening when it goes', async () => {
    vi.useFakeTimers()
    try {
      await openSettled()
      const asked = home.fake.polls.length
      await vi.advanceTimersByTimeAsync(10000)
      expect(home.fake.polls.length).toBe(asked)
      expect(home.fake.listeners.InstanceStatus.size).toBe(1)
      home.wrapper.unmount()
      expect(home.fake.listeners.InstanceStatus.size).toBe(0)
      home.wrapper = undefined
    } finally {
      vi.useRealTimers()
    }
  })

  it('warns of a browser that ended at once after its start, and stops listening when it goes', async () => {
    await openSettled()
    ElMessage.warning.mockClear()
    home.fake.emit('InstanceEndedAtOnce', { name: 'b', msg: '浏览器启动后立即退出（状态 1）\nno usable sandbox' })
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([['b: 浏览器启动后立即退出（状态 1）\nno usable sandbox']])
    expect(home.fake.listeners.InstanceEndedAtOnce.size).toBe(1)
    home.wrapper.unmount()
    expect(home.fake.listeners.InstanceEndedAtOnce.size).toBe(0)
    home.wrapper = undefined
  })

  it('keeps the newest status when an older one comes late', async () => {
    await openSettled()
    home.fake.answers.state.workspaces.w1.running = { a: true }
    const older = home.fake.answers.InstanceStatusChanges(-1).data
    home.fake.answers.state.workspaces.w1.running = { b: true }
    backendSends()
    home.fake.emit('InstanceStatus', older)
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '运行中'])
  })

  it('keeps the shown status when a read fails, and shows no toast for it', async () => {
    await openSettled()
    home.fake.answers.state.workspaces.w1.running = { a: true }
    backendSends()
    home.fake.answers.InstanceStatusChanges = () => fail('读取目录失败')
    await home.wrapper.vm.instances.list()
    await flushPromises()
    expect(statusOf()).toEqual(['运行中', '未运行'])
    expect(ElMessage.warning).not.toHaveBeenCalled()
  })
})

describe('debugging address', () => {
  const URL_A = 'ws://127.0.0.1:40123/devtools/browser/6a3b'
  const URL_A2 = 'ws://127.0.0.1:40999/devtools/browser/77f1'
  const addressCells = () => home.wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.find('.debug_address_url'))
  const shownAddresses = () => addressCells().map((cell) => (cell.exists() ? cell.text() : ''))
  const addressReads = () => home.fake.polls.filter(([op]) => op === 'GetInstanceDebugAddress')
  // What the backend's status job sends when it finds the states changed, and what follows.
  const backendSends = async () => {
    home.fake.emit('InstanceStatus', home.fake.answers.InstanceStatusChanges(-1).data)
    await flushPromises()
  }
  let writeText

  beforeEach(() => {
    writeText = vi.fn().mockResolvedValue(undefined)
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } })
  })
  afterEach(() => vi.unstubAllGlobals())

  it('shows the address of a browser running with automation on, read once for that browser', async () => {
    await openSettled()
    const w1 = home.fake.answers.state.workspaces.w1
    w1.addresses = { a: URL_A }
    w1.running = { a: true, b: true }
    await backendSends()
    expect(shownAddresses()).toEqual([URL_A, ''])
    // Another change that leaves a's browser as it was.
    w1.running = { a: true }
    await backendSends()
    expect(shownAddresses()).toEqual([URL_A, ''])
    expect(addressReads()).toEqual([
      ['GetInstanceDebugAddress', 'a'],
      ['GetInstanceDebugAddress', 'b'],
    ])
    expect(home.fake.calls).toEqual([])
    // "未开启自动化" for b is no failure worth a toast.
    expect(ElMessage.warning).not.toHaveBeenCalled()
    expect(ElMessage.error).not.toHaveBeenCalled()
  })

  it('reads it again for another browser process, and forgets it once the browser has ended', async () => {
    await openSettled()
    const w1 = home.fake.answers.state.workspaces.w1
    w1.addresses = { a: URL_A }
    w1.running = { a: 201 }
    await backendSends()
    expect(shownAddresses()).toEqual([URL_A, ''])
    w1.addresses = { a: URL_A2 }
    w1.running = { a: 305 }
    await backendSends()
    expect(shownAddresses()).toEqual([URL_A2, ''])
    w1.running = {}
    await backendSends()
    expect(shownAddresses()).toEqual(['', ''])
    w1.running = { a: 305 }
    await backendSends()
    expect(shownAddresses()).toEqual([URL_A2, ''])
    expect(addressReads()).toHaveLength(3)
  })

  it('shows the 调试地址 column only while some browser has an address, its cells under it', async () => {
    await openSettled()
    const columns = () => home.wrapper.findAll('.instance_table th').map((th) => th.text())
    const w1 = home.fake.answers.state.workspaces.w1
    expect(columns()).toEqual(['', '实例名称', '状态', '操作'])
    // A browser without automation has none.
    w1.running = { a: true }
    await backendSends()
    expect(columns()).toEqual(['', '实例名称', '状态', '操作'])
    w1.addresses = { b: URL_A }
    w1.running = { a: true, b: true }
    await backendSends()
    expect(columns()).toEqual(['', '实例名称', '状态', '调试地址', '操作'])
    const cells = home.wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.findAll('td').map((td) => td.text()))
    expect(cells.map((row) => row[3])).toEqual(['', `${URL_A}复制`])
    expect(cells.map((row) => row[4].startsWith('启动删除'))).toEqual([true, true])
    w1.running = { a: true }
    await backendSends()
    expect(columns()).toEqual(['', '实例名称', '状态', '操作'])
  })

  it('shows nothing for an answer that comes after its browser has gone', async () => {
    await openSettled()
    const w1 = home.fake.answers.state.workspaces.w1
    const late = deferred()
    home.fake.answers.GetInstanceDebugAddress = () => late.promise
    w1.running = { a: true }
    await backendSends()
    w1.running = {}
    await backendSends()
    late.resolve(ok({ port: 40123, webSocketDebuggerUrl: URL_A }))
    await flushPromises()
    expect(shownAddresses()).toEqual(['', ''])
  })

  it.each([
    [true, 'success', '已复制调试地址'],
    [false, 'error', '复制失败'],
  ])('copies the address with its button (clipboard works: %s)', async (works, kind, toast) => {
    if (!works) writeText.mockRejectedValue(new Error('not allowed'))
    await openSettled()
    const w1 = home.fake.answers.state.workspaces.w1
    w1.addresses = { a: URL_A }
    w1.running = { a: true }
    await backendSends()
    const copy = home.wrapper.findAll('.instance_table .el-table__body tr')[0].find('.debug_address button')
    expect(copy.text()).toBe('复制')
    await copy.trigger('click')
    await flushPromises()
    expect(writeText.mock.calls).toEqual([[URL_A]])
    expect(ElMessage[kind].mock.calls).toEqual([[toast]])
  })
})
