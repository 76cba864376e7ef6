import { describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { ElMessage, ElMessageBox, ElOption } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import HomeView from '../../src/views/HomeView.vue'
import { backend, deferred, fail, installLumoset, ok } from '../fakeLumoset'
import {
  PROMPT,
  answerConfirms,
  answerPrompt,
  button,
  home,
  nameInput,
  open,
  openSettled,
  pathInput,
  pick,
  shown,
  twoWorkspaces,
  typeSelect,
  useHomeView,
  workspaceSelect,
} from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

describe('layout', () => {
  it('draws the sections with their labels and settings', async () => {
    await openSettled()
    const sections = home.wrapper.findAll('.main > div').map((d) => d.classes()[0])
    expect(sections).toEqual(['workspace_conf', 'browser_conf', 'instance_add', 'instance_tools', 'instance_table'])
    const labels = home.wrapper.findAll('.el-descriptions__label').map((l) => l.text())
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
    const columns = home.wrapper.findAll('.instance_table th').map((th) => th.text())
    // The first column's header is the box that ticks every row; no browser has an address.
    expect(columns).toEqual(['', '实例名称', '状态', '操作'])
    expect(home.wrapper.find('.instance_table th input[type=checkbox]').exists()).toBe(true)
    expect(home.wrapper.find('.instance_tools input').attributes('placeholder')).toBe('搜索实例')
    expect(home.wrapper.find('.instance_table .el-table__body tr').findAll('button').map((b) => b.text())).toEqual(['启动', '删除'])
  })
})

describe('workspace listing', () => {
  it('asks for the workspaces while the view is set up, and marks each start-up step once', async () => {
    performance.clearMarks()
    const mounted = vi.spyOn(performance, 'mark')
    home.fake = installLumoset(twoWorkspaces())
    home.wrapper = mount(HomeView, { global: { plugins: [{ install: installElementPlus }] } })
    expect(home.fake.calls).toEqual([['ListWorkspace']])
    await flushPromises()
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done)))
    await new Promise((done) => setTimeout(done))
    expect(mounted.mock.calls.map(([name]) => name)).toEqual([
      'lumoset:view setup',
      'lumoset:answered ListWorkspace',
      'lumoset:answered GetCurrWorkspace',
      'lumoset:answered SetCurrentWorkspace',
      'lumoset:answered LoadCurrWorkspaceConf',
      'lumoset:answered ListInstance',
      'lumoset:table filled',
      'lumoset:table painted',
    ])
  })

  it('selects the current workspace and loads its settings and instances', async () => {
    await open(twoWorkspaces())
    expect(home.fake.calls).toEqual([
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
    expect(home.fake.log).toEqual([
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
    expect(home.fake.calls).toEqual([['ListWorkspace']])
    expect(shown()).toEqual({ workspace: '', options: [], path: '', type: '', rows: [] })
  })

  it('makes the first workspace current when none is, and lists again', async () => {
    const answers = twoWorkspaces()
    answers.state.current = ''
    await open(answers)
    expect(home.fake.calls).toEqual([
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
    expect(home.fake.calls).toContainEqual(['SetCurrentWorkspace', 'gone'])
    expect(shown()).toEqual({ workspace: 'gone', options: ['w1', 'w2'], path: '/opt/edge', type: 'edge', rows: [] })
    expect(home.fake.log).toContainEqual(['info', '当前实例: null'])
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
    expect(home.fake.calls).toEqual([])
    expect(ElMessage.error.mock.calls).toEqual(toasts.error ? [[toasts.error]] : [])
    expect(ElMessage.warning.mock.calls).toEqual(toasts.warning ? [[toasts.warning]] : [])
    expect(home.fake.log).toEqual(typed ? [['info', '添加工作空间: ' + typed]] : [])
  })

  it('adds the name as typed and lists again, keeping the backend current workspace selected', async () => {
    await openSettled()
    answerPrompt(' w3 ')
    await button('.workspace_conf', '添加').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([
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
    await expect(home.wrapper.vm.workspaces.add('a/b')).rejects.toEqual(fail('名称不合法'))
    expect(home.fake.calls).toEqual([['AddWorkspace', 'a/b']])
    expect(ElMessage.warning.mock.calls).toEqual([['名称不合法']])
  })
})

describe('workspace change', () => {
  it('makes the picked workspace current, then loads its settings, then its instances', async () => {
    await openSettled()
    await pick(workspaceSelect(), 'w2')
    expect(home.fake.calls).toEqual([['SetCurrentWorkspace', 'w2'], ['LoadCurrWorkspaceConf'], ['ListInstance']])
    expect(shown()).toMatchObject({ workspace: 'w2', path: '/usr/bin/firefox', type: 'firefox', rows: ['c'] })
    expect(home.fake.log).toEqual([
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
    home.fake.answers[failing] = fail('读取目录失败')
    workspaceSelect().vm.$emit('update:modelValue', 'w2')
    await expect(home.wrapper.vm.workspaces.change('w2')).rejects.toEqual(fail('读取目录失败'))
    await flushPromises()
    const order = [['SetCurrentWorkspace', 'w2'], ['LoadCurrWorkspaceConf'], ['ListInstance']]
    expect(home.fake.calls).toEqual(order.slice(0, calls))
    expect(shown()).toMatchObject({ workspace: 'w2', ...keeps })
    expect(ElMessage.warning.mock.calls).toEqual([['读取目录失败']])
  })

  it('does nothing for an empty name', async () => {
    await openSettled()
    await home.wrapper.vm.workspaces.change('')
    expect(home.fake.calls).toEqual([])
  })
})

describe('browser settings', () => {
  const mismatch = () => home.wrapper.find('.browser_conf .browser_mismatch')

  // The mark shows what a start would refuse: a program of the other family than the type's.
  it.each([
    ['/usr/bin/chromium', 'firefox', true],
    ['/usr/bin/firefox-esr', 'chrome', true],
    ['/usr/bin/firefox-esr', 'edge', true],
    ['/usr/bin/microsoft-edge', 'firefox', true],
    ['C:\\Program Files\\Mozilla Firefox\\firefox.exe', 'chrome', true],
    ['C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe', 'firefox', true],
    ['/usr/bin/chromium', 'chrome', false],
    ['/usr/bin/microsoft-edge', 'chrome', false],
    ['/usr/bin/google-chrome', 'edge', false],
    ['/usr/bin/firefox-esr', 'firefox', false],
    ['/opt/wrappers/chromium-wrapper', 'firefox', false],
    ['/usr/bin/chromium/', 'firefox', false],
    ['', 'firefox', false],
  ])('marks %s with the type %s: %s', async (path, type, marked) => {
    await openSettled({ SelectPath: ok(path) })
    await pick(typeSelect(), type)
    await button('.browser_conf', '选择').trigger('click')
    await flushPromises()
    expect(mismatch().exists()).toBe(marked)
    if (marked) expect(mismatch().text()).toBe('浏览器类型与浏览器路径不符')
  })

  it('marks the mismatch as soon as either field changes, and clears it when they agree again', async () => {
    await openSettled({ SelectPath: ok('/usr/bin/firefox-esr') })
    expect(mismatch().exists()).toBe(false)
    await pick(typeSelect(), 'firefox')
    expect(mismatch().exists()).toBe(true)
    await pick(typeSelect(), 'chrome')
    expect(mismatch().exists()).toBe(false)
    await button('.browser_conf', '选择').trigger('click')
    await flushPromises()
    expect(mismatch().exists()).toBe(true)
    // The page keeps the user's choice: the type goes to the backend as picked.
    expect(home.fake.calls).toEqual([
      ['ChangeBrowserType', 'firefox'],
      ['ChangeBrowserType', 'chrome'],
      ['SelectPath', '/usr/bin/chromium'],
    ])
  })

  it('shows whatever the path selection answers, the empty text included', async () => {
    await openSettled({ SelectPath: ok('') })
    await button('.browser_conf', '选择').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['SelectPath', '/usr/bin/chromium']])
    expect(pathInput().element.value).toBe('')
  })

  it('keeps the shown path when the selection fails', async () => {
    await openSettled({ SelectPath: fail('保存配置失败') })
    await expect(home.wrapper.vm.browser.selectPath()).rejects.toEqual(fail('保存配置失败'))
    expect(pathInput().element.value).toBe('/usr/bin/chromium')
  })

  it('sends a picked type and reloads nothing', async () => {
    await openSettled()
    await pick(typeSelect(), 'edge')
    expect(home.fake.calls).toEqual([['ChangeBrowserType', 'edge']])
    expect(shown()).toMatchObject({ type: 'edge', path: '/usr/bin/chromium' })
  })

  it('keeps the picked type when the backend refuses it', async () => {
    await openSettled({ ChangeBrowserType: fail('保存配置失败') })
    typeSelect().vm.$emit('update:modelValue', 'firefox')
    await expect(home.wrapper.vm.browser.changeType('firefox')).rejects.toEqual(fail('保存配置失败'))
    await flushPromises()
    expect(home.fake.calls).toEqual([['ChangeBrowserType', 'firefox']])
    expect(typeSelect().props('modelValue')).toBe('firefox')
  })

  it('sends no empty type', async () => {
    await openSettled()
    await home.wrapper.vm.browser.changeType('')
    expect(home.fake.calls).toEqual([])
  })
})

describe('renaming and deleting a workspace', () => {
  const RENAME_PROMPT = [
    '请输入新的工作空间名称',
    '重命名工作空间',
    { confirmButtonText: '确定', cancelButtonText: '取消', inputValue: 'w1' },
  ]
  const relisted = (current) => [
    ['ListWorkspace'],
    ['GetCurrWorkspace'],
    ['SetCurrentWorkspace', current],
    ['LoadCurrWorkspaceConf'],
    ['ListInstance'],
  ]
  const sectionButtons = () => home.wrapper.find('.workspace_conf').findAll('button')

  it('offers 重命名, 删除 and 设置 beside 添加 only while a workspace is current, and 链接规则 always', async () => {
    await openSettled()
    expect(sectionButtons().map((b) => b.text())).toEqual(['添加', '重命名', '删除', '设置', '链接规则'])
    expect(sectionButtons().map((b) => b.attributes('disabled') !== undefined)).toEqual([false, false, false, false, false])
    home.wrapper.unmount()
    await open({ ListWorkspace: ok(null) })
    expect(sectionButtons().map((b) => b.attributes('disabled') !== undefined)).toEqual([false, true, true, true, false])
  })

  it('renames the current workspace with the name typed, then lists again', async () => {
    await openSettled()
    answerPrompt('新名')
    await button('.workspace_conf', '重命名').trigger('click')
    await flushPromises()
    expect(ElMessageBox.prompt.mock.calls).toEqual([RENAME_PROMPT])
    expect(home.fake.calls).toEqual([['RenameWorkspace', 'w1', '新名'], ...relisted('新名')])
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
    expect(home.fake.calls).toEqual([])
    expect(ElMessage.error.mock.calls).toEqual(toasts.error ? [[toasts.error]] : [])
    expect(ElMessage.warning.mock.calls).toEqual(toasts.warning ? [[toasts.warning]] : [])
  })

  it('shows the backend message and lists nothing when it refuses the rename', async () => {
    await openSettled({ RenameWorkspace: fail('工作空间中有实例正在运行，请先停止') })
    await expect(home.wrapper.vm.workspaces.rename('w1', 'x')).rejects.toEqual(fail('工作空间中有实例正在运行，请先停止'))
    expect(home.fake.calls).toEqual([['RenameWorkspace', 'w1', 'x']])
    expect(shown()).toMatchObject({ workspace: 'w1', rows: ['a', 'b'] })
  })

  it('deletes the current workspace only after the question is confirmed, then shows the one made current', async () => {
    await openSettled()
    answerConfirms(false)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0].slice(0, 2)).toEqual(['确定删除工作空间 w1？其中的实例会一并删除。', '提示'])
    expect(ElMessageBox.confirm.mock.calls[0][2]).toMatchObject({ confirmButtonText: '删除', cancelButtonText: '取消' })
    expect(home.fake.calls).toEqual([])

    answerConfirms(true)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['DeleteWorkspace', 'w1'], ...relisted('w2')])
    expect(shown()).toEqual({ workspace: 'w2', options: ['w2'], path: '/usr/bin/firefox', type: 'firefox', rows: ['c'] })
    expect(ElMessage.success.mock.calls).toEqual([['已删除']])
  })

  it.each([
    [true, [['DeleteWorkspace', 'w1'], ['PurgeWorkspace', 'w1'], ...relisted('w2')], 'w2'],
    [false, [['DeleteWorkspace', 'w1']], 'w1'],
  ])('offers deleting for good where no trash can take it (confirmed: %s)', async (sure, calls, left) => {
    await openSettled({ DeleteWorkspace: fail('无法移到回收站') })
    answerConfirms(true, sure)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[1].slice(0, 2)).toEqual([
      '回收站不可用，是否永久删除工作空间 w1？此操作无法撤销。',
      '永久删除',
    ])
    expect(home.fake.calls).toEqual(calls)
    expect(shown().workspace).toBe(left)
  })

  it('after deleting the last workspace asks for a new one as on the first start, with an empty view', async () => {
    await openSettled({
      ...backend({ current: 'only', workspaces: { only: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a'] } } }),
    })
    answerConfirms(true)
    await button('.workspace_conf', '删除').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['DeleteWorkspace', 'only'], ['ListWorkspace']])
    expect(ElMessageBox.alert.mock.calls).toEqual([['请先创建工作空间']])
    expect(ElMessageBox.prompt.mock.calls).toEqual([PROMPT])
    expect(shown()).toEqual({ workspace: '', options: [], path: '', type: '', rows: [] })
  })
})
