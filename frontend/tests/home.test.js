import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { ElMessage, ElMessageBox, ElOption, ElSelect } from 'element-plus'
import { installElementPlus } from '../src/elementPlus'
import Home from '../src/views/index.vue'
import { backend, deferred, fail, installLumoset, ok } from './fakeLumoset'

vi.mock('element-plus', async (importOriginal) => ({
  ...(await importOriginal()),
  ElMessage: { warning: vi.fn(), error: vi.fn(), success: vi.fn(), install: () => {} },
  ElMessageBox: { alert: vi.fn(), prompt: vi.fn(), confirm: vi.fn(), install: () => {} },
}))

// Two workspaces, "w1" current, each with its own browser settings and instances.
const twoWorkspaces = () =>
  backend({
    current: 'w1',
    workspaces: {
      w1: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a', 'b'] },
      w2: { browserPath: '/usr/bin/firefox', browserType: 'firefox', instances: ['c'] },
    },
  })

let wrapper
let fake

// Opens the view against the given answers and lets its start-up flow finish.
async function open(answers) {
  fake = installLumoset(answers)
  // Element Plus as the page installs it: a component the view names and the page does not
  // install fails every test (see afterEach).
  wrapper = mount(Home, { global: { plugins: [{ install: installElementPlus }] }, attachTo: document.body })
  await flushPromises()
  return fake
}

// Opens the view on the two workspaces and forgets what the start-up did.
async function openSettled(overrides = {}) {
  await open({ ...twoWorkspaces(), ...overrides })
  fake.calls.length = 0
  fake.log.length = 0
}

const workspaceSelect = () => wrapper.findAllComponents(ElSelect)[0]
const typeSelect = () => wrapper.findAllComponents(ElSelect)[1]
const pathInput = () => wrapper.find('.browser_conf input')
const nameInput = () => wrapper.find('.instance_add input')
const button = (scope, text) => wrapper.find(scope).findAll('button').find((b) => b.text() === text)
const rows = () => wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.find('td').element.textContent)
const shown = () => ({
  workspace: workspaceSelect().props('modelValue'),
  options: workspaceSelect()
    .findAllComponents(ElOption)
    .map((o) => o.props('value')),
  path: pathInput().element.value,
  type: typeSelect().props('modelValue'),
  rows: rows(),
})

// What the user does with a select: the value changes, then the select reports the change.
async function pick(select, value) {
  select.vm.$emit('update:modelValue', value)
  select.vm.$emit('change', value)
  await flushPromises()
}

// The prompt of the add-workspace box: confirmed with a text, or cancelled (null).
function answerPrompt(value) {
  ElMessageBox.prompt.mockImplementation(() =>
    value === null ? Promise.reject('cancel') : Promise.resolve({ value, action: 'confirm' }),
  )
}

const PROMPT = ['请输入工作空间名称', '添加工作空间', { confirmButtonText: '确定', cancelButtonText: '取消' }]

beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'log').mockImplementation(() => {})
  vi.spyOn(console, 'warn')
  vi.spyOn(console, 'error')
  ElMessageBox.alert.mockResolvedValue('confirm')
  answerPrompt(null)
})

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
  const unresolved = console.warn.mock.calls.filter(([text]) => String(text).includes('Failed to resolve component'))
  expect(unresolved).toEqual([])
})

describe('layout', () => {
  it('draws the four sections with their labels and settings', async () => {
    await openSettled()
    const sections = wrapper.findAll('.main > div').map((d) => d.classes()[0])
    expect(sections).toEqual(['workspace_conf', 'browser_conf', 'instance_add', 'instance_table'])
    const labels = wrapper.findAll('.el-descriptions__label').map((l) => l.text())
    expect(labels).toEqual(['工作空间', '浏览器路径', '浏览器类型', '实例名称'])
    expect(pathInput().attributes()).toHaveProperty('readonly')
    expect(nameInput().attributes('placeholder')).toBe('请输入实例名称')
    const typeOptions = typeSelect()
      .findAllComponents(ElOption)
      .map((o) => [o.props('value'), o.props('label')])
    expect(typeOptions).toEqual([
      ['chrome', 'Chrome'],
      ['firefox', 'Firefox'],
      ['edge', 'Edge'],
    ])
    const columns = wrapper.findAll('.instance_table th').map((th) => th.text())
    expect(columns).toEqual(['实例名称', '状态', '调试地址', '操作'])
    expect(wrapper.find('.instance_table .el-table__body tr').findAll('button').map((b) => b.text())).toEqual(['启动', '删除'])
  })
})

describe('workspace listing', () => {
  it('selects the current workspace and loads its settings and instances', async () => {
    await open(twoWorkspaces())
    expect(fake.calls).toEqual([
      ['ListWorkspace'],
      ['GetCurrWorkspace'],
      ['SetCurrentWorkspace', 'w1'],
      ['LoadCurrWorkspaceConf'],
      ['ListInstance'],
    ])
    expect(shown()).toEqual({
      workspace: 'w1',
      options: ['w1', 'w2'],
      path: '/usr/bin/chromium',
      type: 'chrome',
      rows: ['a', 'b'],
    })
    expect(fake.log).toEqual([
      ['info', '修改工作空间, 重新加载配置 ->w1'],
      ['info', '当前实例: a,b'],
    ])
    expect(console.warn).not.toHaveBeenCalled()
    expect(console.error).not.toHaveBeenCalled()
  })

  it.each([
    { answer: [], closed: 'confirmed' },
    { answer: null, closed: 'dismissed' },
  ])('with no workspace ($answer) alerts, then prompts once the alert is $closed', async ({ answer, closed }) => {
    const alert = deferred()
    ElMessageBox.alert.mockReturnValue(alert.promise)
    await open({ ListWorkspace: ok(answer) })
    expect(ElMessageBox.alert.mock.calls).toEqual([['请先创建工作空间']])
    expect(ElMessageBox.prompt).not.toHaveBeenCalled()

    if (closed === 'confirmed') alert.resolve('confirm')
    else alert.reject('cancel')
    await flushPromises()
    expect(ElMessageBox.prompt.mock.calls).toEqual([PROMPT])
    // The prompt was cancelled: nothing else is asked of the backend, nothing is shown.
    expect(fake.calls).toEqual([['ListWorkspace']])
    expect(shown()).toEqual({ workspace: '', options: [], path: '', type: '', rows: [] })
  })

  it('makes the first workspace current when none is, and lists again', async () => {
    const answers = twoWorkspaces()
    answers.state.current = ''
    await open(answers)
    expect(fake.calls).toEqual([
      ['ListWorkspace'],
      ['GetCurrWorkspace'],
      ['SetCurrentWorkspace', 'w1'],
      ['ListWorkspace'],
      ['GetCurrWorkspace'],
      ['SetCurrentWorkspace', 'w1'],
      ['LoadCurrWorkspaceConf'],
      ['ListInstance'],
    ])
    expect(shown()).toMatchObject({ workspace: 'w1', rows: ['a', 'b'] })
  })

  it('selects a current workspace that is not among the listed ones', async () => {
    await open({
      ...twoWorkspaces(),
      GetCurrWorkspace: ok('gone'),
      LoadCurrWorkspaceConf: ok({ browserPath: '/opt/edge', browserType: 'edge', workspace: 'gone' }),
      ListInstance: ok(null),
    })
    expect(fake.calls).toContainEqual(['SetCurrentWorkspace', 'gone'])
    expect(shown()).toEqual({ workspace: 'gone', options: ['w1', 'w2'], path: '/opt/edge', type: 'edge', rows: [] })
    expect(fake.log).toContainEqual(['info', '当前实例: null'])
  })
})

describe('adding a workspace', () => {
  it.each([
    { what: 'cancelled', typed: null, toasts: {} },
    { what: 'confirmed empty', typed: '', toasts: { error: '请输入工作空间名称' } },
    { what: 'a listed name', typed: 'w2', toasts: { warning: '工作空间已存在' } },
  ])('asks the backend nothing when the prompt is $what', async ({ typed, toasts }) => {
    await openSettled()
    answerPrompt(typed)
    await button('.workspace_conf', '添加').trigger('click')
    await flushPromises()
    expect(ElMessageBox.prompt.mock.calls).toEqual([PROMPT])
    expect(fake.calls).toEqual([])
    expect(ElMessage.error.mock.calls).toEqual(toasts.error ? [[toasts.error]] : [])
    expect(ElMessage.warning.mock.calls).toEqual(toasts.warning ? [[toasts.warning]] : [])
    expect(fake.log).toEqual(typed ? [['info', '添加工作空间: ' + typed]] : [])
  })

  it('adds the name as typed and lists again, keeping the backend current workspace selected', async () => {
    await openSettled()
    answerPrompt(' w3 ')
    await button('.workspace_conf', '添加').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([
      ['AddWorkspace', ' w3 '],
      ['ListWorkspace'],
      ['GetCurrWorkspace'],
      ['SetCurrentWorkspace', 'w1'],
      ['LoadCurrWorkspaceConf'],
      ['ListInstance'],
    ])
    expect(shown()).toMatchObject({ workspace: 'w1', options: ['w1', 'w2', ' w3 '] })
  })

  it('lists nothing again when the backend refuses the name', async () => {
    await openSettled({ AddWorkspace: fail('名称不合法') })
    await expect(wrapper.vm.workspace.add('a/b')).rejects.toEqual(fail('名称不合法'))
    expect(fake.calls).toEqual([['AddWorkspace', 'a/b']])
    expect(ElMessage.warning.mock.calls).toEqual([['名称不合法']])
  })
})

describe('workspace change', () => {
  it('makes the picked workspace current, then loads its settings, then its instances', async () => {
    await openSettled()
    await pick(workspaceSelect(), 'w2')
    expect(fake.calls).toEqual([['SetCurrentWorkspace', 'w2'], ['LoadCurrWorkspaceConf'], ['ListInstance']])
    expect(shown()).toMatchObject({ workspace: 'w2', path: '/usr/bin/firefox', type: 'firefox', rows: ['c'] })
    expect(fake.log).toEqual([
      ['info', '修改工作空间, 重新加载配置 ->w2'],
      ['info', '当前实例: c'],
    ])
  })

  const before = { path: '/usr/bin/chromium', type: 'chrome', rows: ['a', 'b'] }
  const after = { path: '/usr/bin/firefox', type: 'firefox', rows: ['c'] }
  it.each([
    { failing: 'SetCurrentWorkspace', calls: 1, keeps: before },
    { failing: 'LoadCurrWorkspaceConf', calls: 2, keeps: before },
    { failing: 'ListInstance', calls: 3, keeps: { ...after, rows: before.rows } },
  ])('stops at a failed $failing and keeps what was shown', async ({ failing, calls, keeps }) => {
    await openSettled()
    fake.answers[failing] = fail('读取目录失败')
    workspaceSelect().vm.$emit('update:modelValue', 'w2')
    await expect(wrapper.vm.workspace.onChangeWorkspace('w2')).rejects.toEqual(fail('读取目录失败'))
    await flushPromises()
    const order = [['SetCurrentWorkspace', 'w2'], ['LoadCurrWorkspaceConf'], ['ListInstance']]
    expect(fake.calls).toEqual(order.slice(0, calls))
    expect(shown()).toMatchObject({ workspace: 'w2', ...keeps })
    expect(ElMessage.warning.mock.calls).toEqual([['读取目录失败']])
  })

  it('does nothing for an empty name', async () => {
    await openSettled()
    await wrapper.vm.workspace.onChangeWorkspace('')
    expect(fake.calls).toEqual([])
  })
})

describe('browser settings', () => {
  it('shows whatever the path selection answers, the empty text included', async () => {
    await openSettled({ SelectPath: ok('') })
    await button('.browser_conf', '选择').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['SelectPath', '/usr/bin/chromium']])
    expect(pathInput().element.value).toBe('')
  })

  it('keeps the shown path when the selection fails', async () => {
    await openSettled({ SelectPath: fail('保存配置失败') })
    await expect(wrapper.vm.workspace.selectPath()).rejects.toEqual(fail('保存配置失败'))
    expect(pathInput().element.value).toBe('/usr/bin/chromium')
  })

  it('sends a picked type and reloads nothing', async () => {
    await openSettled()
    await pick(typeSelect(), 'edge')
    expect(fake.calls).toEqual([['ChangeBrowserType', 'edge']])
    expect(shown()).toMatchObject({ type: 'edge', path: '/usr/bin/chromium' })
  })

  it('keeps the picked type when the backend refuses it', async () => {
    await openSettled({ ChangeBrowserType: fail('保存配置失败') })
    typeSelect().vm.$emit('update:modelValue', 'firefox')
    await expect(wrapper.vm.workspace.onChangeBrowserType('firefox')).rejects.toEqual(fail('保存配置失败'))
    await flushPromises()
    expect(fake.calls).toEqual([['ChangeBrowserType', 'firefox']])
    expect(typeSelect().props('modelValue')).toBe('firefox')
  })

  it('sends no empty type', async () => {
    await openSettled()
    await wrapper.vm.workspace.onChangeBrowserType('')
    expect(fake.calls).toEqual([])
  })
})

describe('instances', () => {
  it.each([
    { typed: '', message: '请输入名称' },
    { typed: 'b', message: '实例名称已存在' },
  ])('alerts "$message" for "$typed" and asks the backend nothing', async ({ typed, message }) => {
    await openSettled()
    await nameInput().setValue(typed)
    await button('.instance_add', '添加').trigger('click')
    await flushPromises()
    expect(ElMessageBox.alert.mock.calls).toEqual([[message, '提示']])
    expect(fake.calls).toEqual([])
  })

  it('adds the name as typed and lists again without waiting for the listing', async () => {
    await openSettled()
    const listing = deferred()
    fake.answers.ListInstance = () => listing.promise
    await nameInput().setValue(' d')

    let added = false
    wrapper.vm.instance.add().then(() => (added = true))
    await flushPromises()
    expect(added).toBe(true)
    expect(fake.calls).toEqual([['AddInstance', ' d'], ['ListInstance']])
    expect(rows()).toEqual(['a', 'b'])

    listing.resolve(ok(['a', 'b', ' d']))
    await flushPromises()
    expect(rows()).toEqual(['a', 'b', ' d'])
    // The typed name stays, so adding it again is refused by the view itself.
    expect(nameInput().element.value).toBe(' d')
    await button('.instance_add', '添加').trigger('click')
    expect(ElMessageBox.alert.mock.calls).toEqual([['实例名称已存在', '提示']])
    expect(fake.calls).toHaveLength(2)
  })

  it('lists nothing again when the backend refuses the instance', async () => {
    await openSettled({ AddInstance: fail('实例已存在') })
    await nameInput().setValue('x')
    await expect(wrapper.vm.instance.add()).rejects.toEqual(fail('实例已存在'))
    await flushPromises()
    expect(fake.calls).toEqual([['AddInstance', 'x']])
  })

  it('starts the instance of the clicked row and changes nothing on the page', async () => {
    await openSettled()
    const before = shown()
    const secondRow = wrapper.findAll('.instance_table .el-table__body tr')[1]
    await secondRow.findAll('button').find((b) => b.text() === '启动').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['StartInstance', 'b']])
    expect(shown()).toEqual(before)
  })

})

describe('running status and row controls', () => {
  const statusOf = () =>
    wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.findAll('td')[1].element.textContent.trim())
  const rowButton = (index, text) =>
    wrapper.findAll('.instance_table .el-table__body tr')[index].findAll('button').find((b) => b.text() === text)
  const confirmAnswers = (...answers) => {
    for (const answer of answers) {
      ElMessageBox.confirm.mockImplementationOnce(() => (answer ? Promise.resolve('confirm') : Promise.reject('cancel')))
    }
  }

  // What the backend's status job sends when it finds the states changed.
  const backendSends = () => fake.emit('InstanceStatus', fake.answers.InstanceStatusChanges(-1).data)

  it('shows each row running or not, and follows what the backend sends without a reload', async () => {
    await openSettled()
    expect(statusOf()).toEqual(['未运行', '未运行'])
    fake.answers.state.workspaces.w1.running = { b: true }
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '运行中'])
    expect(wrapper.findAll('.instance_table .el-tag--success')).toHaveLength(1)
    fake.answers.state.workspaces.w1.running = {}
    backendSends()
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '未运行'])
    expect(fake.calls).toEqual([])
  })

  it('asks for nothing while nothing changes, and stops listening when it goes', async () => {
    vi.useFakeTimers()
    try {
      await openSettled()
      const asked = fake.polls.length
      await vi.advanceTimersByTimeAsync(10000)
      expect(fake.polls.length).toBe(asked)
      expect(fake.listeners.InstanceStatus.size).toBe(1)
      wrapper.unmount()
      expect(fake.listeners.InstanceStatus.size).toBe(0)
      wrapper = undefined
    } finally {
      vi.useRealTimers()
    }
  })

  it('keeps the newest status when an older one comes late', async () => {
    await openSettled()
    fake.answers.state.workspaces.w1.running = { a: true }
    const older = fake.answers.InstanceStatusChanges(-1).data
    fake.answers.state.workspaces.w1.running = { b: true }
    backendSends()
    fake.emit('InstanceStatus', older)
    await flushPromises()
    expect(statusOf()).toEqual(['未运行', '运行中'])
  })

  it('keeps the shown status when a read fails, and shows no toast for it', async () => {
    await openSettled()
    fake.answers.state.workspaces.w1.running = { a: true }
    backendSends()
    fake.answers.InstanceStatusChanges = () => fail('读取目录失败')
    await wrapper.vm.instance.list()
    await flushPromises()
    expect(statusOf()).toEqual(['运行中', '未运行'])
    expect(ElMessage.warning).not.toHaveBeenCalled()
  })

  it.each([
    ['stop', 'StopInstance', '已停止'],
    ['restart', 'RestartInstance', '已重启'],
  ])('%s from the row menu calls %s and says so', async (command, operation, toast) => {
    await openSettled()
    fake.answers.state.workspaces.w1.running = { a: true }
    await wrapper.vm.instance.command(command, 'a')
    await flushPromises()
    expect(fake.calls).toEqual([[operation, 'a']])
    expect(ElMessage.success.mock.calls).toEqual([[toast]])
  })

  it('shows the backend message when stopping an instance that does not run', async () => {
    await openSettled()
    await expect(wrapper.vm.instance.command('stop', 'b')).rejects.toEqual(fail('实例未运行'))
    expect(ElMessage.warning.mock.calls).toEqual([['实例未运行']])
    expect(ElMessage.success).not.toHaveBeenCalled()
  })

  it('deletes only after the question is confirmed, then lists again', async () => {
    await openSettled()
    confirmAnswers(false)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0].slice(0, 2)).toEqual(['确定删除实例 a？', '提示'])
    expect(ElMessageBox.confirm.mock.calls[0][2]).toMatchObject({ confirmButtonText: '删除', cancelButtonText: '取消' })
    expect(fake.calls).toEqual([])

    confirmAnswers(true)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['DeleteInstance', 'a'], ['ListInstance']])
    expect(rows()).toEqual(['b'])
    expect(ElMessage.success.mock.calls).toEqual([['已删除']])
  })

  it.each([
    [true, [['DeleteInstance', 'a'], ['PurgeInstance', 'a'], ['ListInstance']], ['b']],
    [false, [['DeleteInstance', 'a']], ['a', 'b']],
  ])('offers deleting for good where no trash can take it (confirmed: %s)', async (confirmed, calls, left) => {
    await openSettled({ DeleteInstance: fail('无法移到回收站') })
    confirmAnswers(true, confirmed)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[1][0]).toBe('回收站不可用，是否永久删除实例 a？此操作无法撤销。')
    expect(fake.calls).toEqual(calls)
    expect(rows()).toEqual(left)
  })

  it('renames from the 修改 dialog and lists again', async () => {
    await openSettled()
    await wrapper.vm.instance.command('edit', 'b')
    await flushPromises()
    const dialog = document.querySelector('.instance_edit')
    expect(dialog.querySelector('.el-dialog__title').textContent).toBe('修改实例')
    const input = dialog.querySelector('input')
    expect(input.value).toBe('b')
    input.value = 'renamed'
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    ;[...dialog.querySelectorAll('button')].find((b) => b.textContent.trim() === '保存').click()
    await flushPromises()
    // The dialog read the instance's settings when it opened; they did not change.
    expect(fake.calls).toEqual([['LoadInstanceSettings', 'b'], ['RenameInstance', 'b', 'renamed'], ['ListInstance']])
    expect(rows()).toEqual(['a', 'renamed'])
    expect(wrapper.vm.edit.visible).toBe(false)
  })

  it.each([
    ['', '请输入名称'],
    ['a', '实例名称已存在'],
  ])('refuses the name %j in the 修改 dialog without a call', async (name, message) => {
    await openSettled()
    await wrapper.vm.edit.open('b')
    fake.calls.length = 0
    wrapper.vm.edit.name = name
    await wrapper.vm.edit.save()
    expect(ElMessageBox.alert.mock.calls).toEqual([[message, '提示']])
    expect(fake.calls).toEqual([])
    expect(wrapper.vm.edit.visible).toBe(true)
  })
})

describe('debugging address', () => {
  const URL_A = 'ws://127.0.0.1:40123/devtools/browser/6a3b'
  const URL_A2 = 'ws://127.0.0.1:40999/devtools/browser/77f1'
  const addressCells = () =>
    wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.findAll('td')[2].find('.debug_address_url'))
  const shownAddresses = () => addressCells().map((cell) => (cell.exists() ? cell.text() : ''))
  const addressReads = () => fake.polls.filter(([op]) => op === 'GetInstanceDebugAddress')
  // What the backend's status job sends when it finds the states changed, and what follows.
  const backendSends = async () => {
    fake.emit('InstanceStatus', fake.answers.InstanceStatusChanges(-1).data)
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
    const w1 = fake.answers.state.workspaces.w1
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
    expect(fake.calls).toEqual([])
    // "未开启自动化" for b is no failure worth a toast.
    expect(ElMessage.warning).not.toHaveBeenCalled()
    expect(ElMessage.error).not.toHaveBeenCalled()
  })

  it('reads it again for another browser process, and forgets it once the browser has ended', async () => {
    await openSettled()
    const w1 = fake.answers.state.workspaces.w1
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

  it('shows nothing for an answer that comes after its browser has gone', async () => {
    await openSettled()
    const w1 = fake.answers.state.workspaces.w1
    const late = deferred()
    fake.answers.GetInstanceDebugAddress = () => late.promise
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
    const w1 = fake.answers.state.workspaces.w1
    w1.addresses = { a: URL_A }
    w1.running = { a: true }
    await backendSends()
    const copy = wrapper.findAll('.instance_table .el-table__body tr')[0].findAll('td')[2].find('button')
    expect(copy.text()).toBe('复制')
    await copy.trigger('click')
    await flushPromises()
    expect(writeText.mock.calls).toEqual([[URL_A]])
    expect(ElMessage[kind].mock.calls).toEqual([[toast]])
  })
})

describe('row menu', () => {
  // Element Plus keeps every popper rendered under test unless told otherwise; here the
  // dropdown's own setting decides, as it does in the program.
  beforeEach(() => vi.stubEnv('RUN_TEST_WITH_PERSISTENT', '1'))
  afterEach(() => vi.unstubAllEnvs())

  const menuItems = () => [...document.querySelectorAll('.el-dropdown-menu__item')].map((e) => e.textContent.trim())

  it('makes the menu of "更多" only when it opens, with its three items, and calls nothing', async () => {
    vi.useFakeTimers()
    try {
      await openSettled()
      expect(menuItems()).toEqual([])
      const more = wrapper.findAll('.instance_table .el-dropdown-link')[1]
      expect(more.text()).toBe('更多')
      await more.trigger('mouseenter')
      await vi.advanceTimersByTimeAsync(500)
      await flushPromises()
      expect(menuItems()).toEqual(['停止', '重启', '修改'])
      expect(fake.calls).toEqual([])
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('launch settings', () => {
  // w1's instance "b" has settings of its own, and w1 defaults for its instances.
  const withSettings = () => {
    const answers = twoWorkspaces()
    answers.state.workspaces.w1.instanceSettings = {
      b: { remark: '旧备注', startUrls: ['https://a.example/'], proxy: '', args: '--x' },
    }
    answers.state.workspaces.w1.settings = { startUrls: ['https://w.example/'], proxy: 'http://10.0.0.1:3128', args: '' }
    return answers
  }
  const field = (dialog, name) => document.querySelector(`${dialog} .${name} input, ${dialog} .${name} textarea`)
  const fields = (dialog, names) => Object.fromEntries(names.map((name) => [name, field(dialog, name).value]))
  async function type(dialog, values) {
    for (const [name, value] of Object.entries(values)) {
      const input = field(dialog, name)
      input.value = value
      input.dispatchEvent(new Event('input'))
    }
    await flushPromises()
  }
  async function clickIn(dialog, text) {
    ;[...document.querySelectorAll(`${dialog} button`)].find((b) => b.textContent.trim() === text).click()
    await flushPromises()
  }
  const names = () => wrapper.findAll('.instance_table .instance_name').map((e) => e.text())
  const remarkLines = () => wrapper.findAll('.instance_table .instance_remark').map((e) => e.text())
  const INSTANCE_FIELDS = ['edit_name', 'settings_remark', 'settings_start_urls', 'settings_proxy', 'settings_args']

  it('shows each remark as a second line under its name, read after the listing', async () => {
    await open(withSettings())
    expect(names()).toEqual(['a', 'b'])
    expect(remarkLines()).toEqual(['旧备注'])
    expect(wrapper.findAll('.instance_table tbody tr')[1].find('.instance_remark').exists()).toBe(true)
    expect(fake.polls).toContainEqual(['ListInstanceRemarks'])
  })

  it('the 修改 dialog shows the instance its own settings, saves what changed, then renames', async () => {
    await openSettled(withSettings())
    await wrapper.vm.instance.command('edit', 'b')
    await flushPromises()
    expect(fields('.instance_edit', INSTANCE_FIELDS)).toEqual({
      edit_name: 'b',
      settings_remark: '旧备注',
      settings_start_urls: 'https://a.example/',
      settings_proxy: '',
      settings_args: '--x',
    })
    const labels = [...document.querySelectorAll('.instance_edit .el-form-item__label')].map((l) => l.textContent)
    expect(labels).toEqual(['实例名称', '备注', '启动页', '代理', '启动参数', '自动化'])

    await type('.instance_edit', {
      edit_name: 'c',
      settings_remark: '新备注',
      settings_start_urls: ' https://a.example/ \n\nfile:///tmp/s.html\n',
      settings_proxy: ' socks5://127.0.0.1:1080 ',
      settings_args: '--lang=de "--window-name=two words" ',
    })
    await clickIn('.instance_edit', '保存')
    expect(fake.calls).toEqual([
      ['LoadInstanceSettings', 'b'],
      [
        'SaveInstanceSettings',
        'b',
        {
          remark: '新备注',
          startUrls: ['https://a.example/', 'file:///tmp/s.html'],
          proxy: 'socks5://127.0.0.1:1080',
          args: '--lang=de "--window-name=two words" ',
          automation: false,
        },
      ],
      ['RenameInstance', 'b', 'c'],
      ['ListInstance'],
    ])
    expect(ElMessage.success.mock.calls).toEqual([['已修改']])
    expect(wrapper.vm.edit.visible).toBe(false)
    expect(names()).toEqual(['a', 'c'])
    expect(remarkLines()).toEqual(['新备注'])
  })

  it.each([
    ['nothing changed', {}, [['LoadInstanceSettings', 'a']]],
    ['only the remark', { settings_remark: '备注' }, [
      ['LoadInstanceSettings', 'a'],
      ['SaveInstanceSettings', 'a', { remark: '备注', startUrls: [], proxy: '', args: '', automation: false }],
      ['ListInstance'],
    ]],
    ['only blanks around the start pages', { settings_start_urls: '\n  \n' }, [['LoadInstanceSettings', 'a']]],
  ])('with %s asks only what is needed', async (what, typed, calls) => {
    await openSettled(withSettings())
    await wrapper.vm.instance.command('edit', 'a')
    await flushPromises()
    await type('.instance_edit', typed)
    await clickIn('.instance_edit', '保存')
    expect(fake.calls).toEqual(calls)
    expect(wrapper.vm.edit.visible).toBe(false)
  })

  it('keeps the dialog open and the name as it was when the backend refuses the settings', async () => {
    const message = '代理服务器不能包含用户名或密码：浏览器不接受命令行中的凭据'
    await openSettled({ ...withSettings(), SaveInstanceSettings: fail(message) })
    await wrapper.vm.instance.command('edit', 'b')
    await flushPromises()
    await type('.instance_edit', { edit_name: 'c', settings_proxy: 'http://u:p@h:1' })
    await expect(wrapper.vm.edit.save()).rejects.toEqual(fail(message))
    expect(fake.calls.map((call) => call[0])).toEqual(['LoadInstanceSettings', 'SaveInstanceSettings'])
    expect(ElMessage.warning.mock.calls).toEqual([[message]])
    expect(wrapper.vm.edit.visible).toBe(true)
    expect(names()).toEqual(['a', 'b'])
  })

  it('does not open the 修改 dialog when the settings cannot be read', async () => {
    const message = '读取启动设置失败: decode settings.json'
    await openSettled({ ...withSettings(), LoadInstanceSettings: fail(message) })
    await expect(wrapper.vm.instance.command('edit', 'b')).rejects.toEqual(fail(message))
    expect(ElMessage.warning.mock.calls).toEqual([[message]])
    expect(wrapper.vm.edit.visible).toBe(false)
  })

  it('the workspace 设置 dialog edits the defaults of the current workspace, which have no remark', async () => {
    await openSettled(withSettings())
    await button('.workspace_conf', '设置').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['LoadWorkspaceSettings']])
    const dialog = '.workspace_settings'
    expect(document.querySelector(`${dialog} .el-dialog__title`).textContent).toBe('工作空间设置')
    expect([...document.querySelectorAll(`${dialog} .el-form-item__label`)].map((l) => l.textContent)).toEqual([
      '启动页',
      '代理',
      '启动参数',
      '自动化',
    ])
    expect(fields(dialog, ['settings_start_urls', 'settings_proxy', 'settings_args'])).toEqual({
      settings_start_urls: 'https://w.example/',
      settings_proxy: 'http://10.0.0.1:3128',
      settings_args: '',
    })
    await type(dialog, { settings_start_urls: 'https://w.example/\nhttps://two.example/', settings_proxy: '' })
    await clickIn(dialog, '保存')
    expect(fake.calls).toEqual([
      ['LoadWorkspaceSettings'],
      [
        'SaveWorkspaceSettings',
        { startUrls: ['https://w.example/', 'https://two.example/'], proxy: '', args: '', automation: false },
      ],
    ])
    expect(ElMessage.success.mock.calls).toEqual([['已保存']])
    expect(wrapper.vm.workspaceSettings.visible).toBe(false)
  })

  it.each([
    ['.instance_edit', (vm) => vm.instance.command('edit', 'a'), 'SaveInstanceSettings'],
    ['.workspace_settings', (vm) => vm.workspaceSettings.open(), 'SaveWorkspaceSettings'],
  ])('the 自动化 switch of %s shows what is saved, says who can then drive the browser, and saves a change', async (
    dialog,
    openDialog,
    operation,
  ) => {
    const answers = withSettings()
    answers.state.workspaces.w1.instanceSettings.a = { automation: true }
    answers.state.workspaces.w1.settings.automation = true
    await openSettled(answers)
    await openDialog(wrapper.vm)
    await flushPromises()
    const toggle = document.querySelector(`${dialog} .settings_automation`)
    expect(toggle.classList.contains('is-checked')).toBe(true)
    expect(document.querySelector(`${dialog} .settings_automation_note`).textContent).toBe(
      '开启后，本机的任何程序都能通过调试端口控制这个浏览器配置。',
    )
    toggle.click()
    await flushPromises()
    expect(toggle.classList.contains('is-checked')).toBe(false)
    await clickIn(dialog, '保存')
    const saved = fake.calls.find(([op]) => op === operation)
    expect(saved.at(-1)).toMatchObject({ automation: false })
  })

  it('keeps the workspace 设置 dialog open when the backend refuses the settings', async () => {
    await openSettled({ ...withSettings(), SaveWorkspaceSettings: fail('启动参数中的引号不成对') })
    await wrapper.vm.workspaceSettings.open()
    await type('.workspace_settings', { settings_args: '"open' })
    await expect(wrapper.vm.workspaceSettings.save()).rejects.toEqual(fail('启动参数中的引号不成对'))
    expect(wrapper.vm.workspaceSettings.visible).toBe(true)
    expect(ElMessage.success).not.toHaveBeenCalled()
  })
})

describe('renaming and deleting a workspace', () => {
  const RENAME_PROMPT = [
    '请输入新的工作空间名称',
    '重命名工作空间',
    { confirmButtonText: '确定', cancelButtonText: '取消', inputValue: 'w1' },
  ]
  const confirmAnswers = (...answers) => {
    for (const answer of answers) {
      ElMessageBox.confirm.mockImplementationOnce(() => (answer ? Promise.resolve('confirm') : Promise.reject('cancel')))
    }
  }
  const relisted = (current) => [
    ['ListWorkspace'],
    ['GetCurrWorkspace'],
    ['SetCurrentWorkspace', current],
    ['LoadCurrWorkspaceConf'],
    ['ListInstance'],
  ]
  const sectionButtons = () => wrapper.find('.workspace_conf').findAll('button')

  it('offers 重命名, 删除 and 设置 beside 添加, only while a workspace is current', async () => {
    await openSettled()
    expect(sectionButtons().map((b) => b.text())).toEqual(['添加', '重命名', '删除', '设置'])
    expect(sectionButtons().map((b) => b.attributes('disabled') !== undefined)).toEqual([false, false, false, false])
    wrapper.unmount()
    await open({ ListWorkspace: ok(null) })
    expect(sectionButtons().map((b) => b.attributes('disabled') !== undefined)).toEqual([false, true, true, true])
  })

  it('renames the current workspace with the name typed, then lists again', async () => {
    await openSettled()
    answerPrompt('新名')
    await button('.workspace_conf', '重命名').trigger('click')
    await flushPromises()
    expect(ElMessageBox.prompt.mock.calls).toEqual([RENAME_PROMPT])
    expect(fake.calls).toEqual([['RenameWorkspace', 'w1', '新名'], ...relisted('新名')])
    expect(shown()).toMatchObject({ workspace: '新名', options: ['新名', 'w2'], rows: ['a', 'b'] })
    expect(ElMessage.success.mock.calls).toEqual([['已重命名']])
  })

  it.each([
    { what: 'cancelled', typed: null, toasts: {} },
    { what: 'confirmed empty', typed: '', toasts: { error: '请输入工作空间名称' } },
    { what: 'the same name', typed: 'w1', toasts: {} },
    { what: 'a listed name', typed: 'w2', toasts: { warning: '工作空间已存在' } },
  ])('asks the backend nothing when the rename prompt is $what', async ({ typed, toasts }) => {
    await openSettled()
    answerPrompt(typed)
    await button('.workspace_conf', '重命名').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([])
    expect(ElMessage.error.mock.calls).toEqual(toasts.error ? [[toasts.error]] : [])
    expect(ElMessage.warning.mock.calls).toEqual(toasts.warning ? [[toasts.warning]] : [])
  })

  it('shows the backend message and lists nothing when it refuses the rename', async () => {
    await openSettled({ RenameWorkspace: fail('工作空间中有实例正在运行，请先停止') })
    await expect(wrapper.vm.workspace.rename('w1', 'x')).rejects.toEqual(fail('工作空间中有实例正在运行，请先停止'))
    expect(fake.calls).toEqual([['RenameWorkspace', 'w1', 'x']])
    expect(shown()).toMatchObject({ workspace: 'w1', rows: ['a', 'b'] })
  })

  it('deletes the current workspace only after the question is confirmed, then shows the one made current', async () => {
    await openSettled()
    confirmAnswers(false)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0].slice(0, 2)).toEqual(['确定删除工作空间 w1？其中的实例会一并删除。', '提示'])
    expect(ElMessageBox.confirm.mock.calls[0][2]).toMatchObject({ confirmButtonText: '删除', cancelButtonText: '取消' })
    expect(fake.calls).toEqual([])

    confirmAnswers(true)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['DeleteWorkspace', 'w1'], ...relisted('w2')])
    expect(shown()).toEqual({ workspace: 'w2', options: ['w2'], path: '/usr/bin/firefox', type: 'firefox', rows: ['c'] })
    expect(ElMessage.success.mock.calls).toEqual([['已删除']])
  })

  it.each([
    [true, [['DeleteWorkspace', 'w1'], ['PurgeWorkspace', 'w1'], ...relisted('w2')], 'w2'],
    [false, [['DeleteWorkspace', 'w1']], 'w1'],
  ])('offers deleting for good where no trash can take it (confirmed: %s)', async (sure, calls, left) => {
    await openSettled({ DeleteWorkspace: fail('无法移到回收站') })
    confirmAnswers(true, sure)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[1].slice(0, 2)).toEqual([
      '回收站不可用，是否永久删除工作空间 w1？此操作无法撤销。',
      '永久删除',
    ])
    expect(fake.calls).toEqual(calls)
    expect(shown().workspace).toBe(left)
  })

  it('after deleting the last workspace asks for a new one as on the first start, with an empty view', async () => {
    await openSettled({
      ...backend({ current: 'only', workspaces: { only: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a'] } } }),
    })
    confirmAnswers(true)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(fake.calls).toEqual([['DeleteWorkspace', 'only'], ['ListWorkspace']])
    expect(ElMessageBox.alert.mock.calls).toEqual([['请先创建工作空间']])
    expect(ElMessageBox.prompt.mock.calls).toEqual([PROMPT])
    expect(shown()).toEqual({ workspace: '', options: [], path: '', type: '', rows: [] })
  })
})
