import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { backend, deferred, fail, ok } from '../fakeLumoset'
import { answerConfirms, home, names, openSettled, rowButton, useHomeView } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// Four instances shown newest start first: c, a, d, then b never started.
const four = (scene = {}) =>
  backend({
    current: 'w1',
    workspaces: {
      w1: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['a', 'b', 'c', 'd'],
        running: { d: true },
        details: {
          a: { lastStarted: '2026-02-01T00:00:00Z' },
          c: { lastStarted: '2026-03-01T00:00:00Z' },
          d: { lastStarted: '2026-01-01T00:00:00Z' },
        },
        sort: 'lastStarted',
      },
    },
    ...scene,
  })

const rowBox = (name) =>
  home.wrapper
    .findAll('.instance_table .el-table__body tr')
    .find((tr) => tr.find('.instance_name').text() === name)
    .find('input[type=checkbox]')
async function tick(...rows) {
  for (const name of rows) await rowBox(name).trigger('click')
  await flushPromises()
}
const bar = () => home.wrapper.find('.instance_tools .instance_bulk')
const barText = () =>
  bar()
    .findAll(':scope > *')
    .map((part) => part.text())
    .join(' ')
async function clickBar(text) {
  await bar()
    .findAll('button')
    .find((b) => b.text() === text)
    .trigger('click')
  await flushPromises()
}
const progress = (action, done, total) => home.fake.emit('InstancesProgress', { action, done, total })
const alerts = () => ElMessageBox.alert.mock.calls.map(([message, title]) => [message, title])

describe('bulk actions', () => {
  it.each([
    { button: '启动', operation: 'StartInstances', action: 'start', running: '启动中' },
    { button: '停止', operation: 'StopInstances', action: 'stop', running: '停止中' },
    { button: '重启', operation: 'RestartInstances', action: 'restart', running: '重启中' },
  ])(
    '$button sends the ticked names in the shown order, shows the progress the backend sends, then lists what failed',
    async ({ button, operation, action, running }) => {
      await openSettled(four())
      expect(names()).toEqual(['c', 'a', 'd', 'b'])
      await tick('b', 'd', 'c')
      const answer = deferred()
      home.fake.answers[operation] = () => answer.promise
      await clickBar(button)
      expect(home.fake.calls).toEqual([[operation, ['c', 'd', 'b']]])
      expect(barText()).toBe(`${running} 0/3 取消`)

      progress(action, 0, 3)
      progress(action, 2, 3)
      // Another action's count is not this one's.
      progress(action === 'stop' ? 'start' : 'stop', 1, 9)
      await flushPromises()
      expect(barText()).toBe(`${running} 2/3 取消`)

      answer.resolve(
        ok([
          { name: 'c', code: 200, msg: 'success' },
          { name: 'd', code: 1, msg: '读取启动设置失败: 格式错误' },
          { name: 'b', code: 1, msg: '实例不存在' },
        ]),
      )
      await flushPromises()
      expect(alerts()).toEqual([[`2 个实例未能${button}：\nd：读取启动设置失败: 格式错误\nb：实例不存在`, '提示']])
      expect(ElMessage.success).not.toHaveBeenCalled()
      // The bar is back, the rows still ticked; the status is read again.
      expect(barText()).toBe('已选 3 个 启动 停止 重启 删除')
      expect(home.fake.polls.at(-1)).toEqual(['InstanceStatusChanges', expect.any(Number)])
      // A late event changes nothing.
      progress(action, 3, 3)
      await flushPromises()
      expect(barText()).toBe('已选 3 个 启动 停止 重启 删除')
    },
  )

  it('says so in a toast when every item went well, and the status shows the browsers started', async () => {
    await openSettled(four())
    await tick('a', 'b')
    await clickBar('启动')
    expect(home.fake.calls).toEqual([['StartInstances', ['a', 'b']]])
    expect(ElMessage.success.mock.calls).toEqual([['已启动 2 个']])
    expect(ElMessageBox.alert).not.toHaveBeenCalled()
    const statuses = home.wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.find('.el-tag').text())
    expect(names()).toEqual(['c', 'a', 'd', 'b'])
    expect(statuses).toEqual(['未运行', '运行中', '运行中', '运行中'])
  })

  it('answers 实例不存在 for an instance gone meanwhile and does the others', async () => {
    await openSettled(four())
    await tick('a', 'b')
    home.fake.answers.state.workspaces.w1.instances = ['b', 'c', 'd']
    await clickBar('启动')
    expect(alerts()).toEqual([['1 个实例未能启动：\na：实例不存在', '提示']])
    expect(home.fake.answers.state.workspaces.w1.running).toMatchObject({ b: true })
  })

  it('lists the first ten failures by name and counts the rest', async () => {
    await openSettled(four())
    const many = Array.from({ length: 11 }, (_, i) => `p${String(i).padStart(2, '0')}`)
    home.fake.answers.state.workspaces.w1.instances.push(...many)
    await home.wrapper.vm.bulk.run('stop', many)
    const [[message]] = alerts()
    expect(message.split('\n')).toEqual([
      '11 个实例未能停止：',
      ...many.slice(0, 10).map((name) => `${name}：实例未运行`),
      '…… 另有 1 个',
    ])
  })

  it('keeps the page usable while it runs, and 取消 asks the backend to cancel what has not begun', async () => {
    // Each item of the backend's begins when the test lets it.
    const steps = []
    await openSettled(four({ pace: () => new Promise((begin) => steps.push(begin)) }))
    await tick('a', 'b', 'c')
    await clickBar('启动')
    expect(barText()).toBe('启动中 0/3 取消')
    steps.shift()()
    await flushPromises()
    expect(barText()).toBe('启动中 1/3 取消')
    // A row's own start goes out meanwhile.
    await rowButton(2, '启动').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['StartInstances', ['c', 'a', 'b']], ['StartInstance', 'd']])
    await clickBar('取消')
    expect(home.fake.calls.at(-1)).toEqual(['CancelInstances'])
    steps.shift()()
    await flushPromises()
    expect(alerts()).toEqual([['2 个实例未能启动：\na：已取消\nb：已取消', '提示']])
    expect(home.fake.answers.state.workspaces.w1.running).toEqual({ c: true, d: true })
    expect(barText()).toBe('已选 3 个 启动 停止 重启 删除')
  })

  it('leaves the bar as it was when the call itself fails', async () => {
    await openSettled({ ...four(), StopInstances: fail('读取工作空间配置失败') })
    await tick('a')
    await clickBar('停止')
    expect(ElMessage.warning.mock.calls).toEqual([['读取工作空间配置失败']])
    expect(ElMessageBox.alert).not.toHaveBeenCalled()
    expect(barText()).toBe('已选 1 个 启动 停止 重启 删除')
  })
})

describe('bulk delete', () => {
  it('asks once with the count, then deletes the ticked instances and lists again', async () => {
    await openSettled(four())
    await tick('a', 'b', 'd')
    answerConfirms(false)
    await clickBar('删除')
    expect(ElMessageBox.confirm.mock.calls).toEqual([
      ['确定删除选中的 3 个实例？', '提示', { confirmButtonText: '删除', cancelButtonText: '取消', type: 'warning' }],
    ])
    expect(home.fake.calls).toEqual([])

    answerConfirms(true)
    await clickBar('删除')
    expect(ElMessageBox.confirm).toHaveBeenCalledTimes(2)
    expect(home.fake.calls).toEqual([['DeleteInstances', ['a', 'd', 'b']], ['ListInstance']])
    expect(names()).toEqual(['c'])
    expect(ElMessage.success.mock.calls).toEqual([['已删除 3 个']])
    expect(bar().exists()).toBe(false)
  })

  it.each([
    {
      ticked: ['a', 'b'],
      question: '回收站不可用，是否永久删除这 2 个实例？此操作无法撤销。',
      calls: [['PurgeInstance', 'a'], ['PurgeInstance', 'b'], ['ListInstance']],
    },
    {
      ticked: ['b'],
      question: '回收站不可用，是否永久删除实例 b？此操作无法撤销。',
      calls: [['PurgeInstance', 'b'], ['ListInstance']],
    },
  ])('without a trash asks once more, then deletes $ticked for good one by one', async ({ ticked, question, calls }) => {
    await openSettled(four({ trash: false }))
    await tick(...ticked)
    answerConfirms(true, true)
    await clickBar('删除')
    expect(ElMessageBox.confirm.mock.calls[1]).toEqual([
      question,
      '永久删除',
      { confirmButtonText: '永久删除', cancelButtonText: '取消', type: 'error' },
    ])
    expect(home.fake.calls).toEqual([['DeleteInstances', ticked], ...calls])
    expect(names()).toEqual(['c', 'a', 'd', 'b'].filter((n) => !ticked.includes(n)))
    expect(ElMessage.success.mock.calls).toEqual([[`已删除 ${ticked.length} 个`]])
    expect(ElMessageBox.alert).not.toHaveBeenCalled()
  })

  it('without a trash and the second question declined, deletes nothing and reports nothing', async () => {
    await openSettled(four({ trash: false }))
    await tick('a', 'b')
    answerConfirms(true, false)
    await clickBar('删除')
    expect(home.fake.calls).toEqual([['DeleteInstances', ['a', 'b']]])
    expect(names()).toEqual(['c', 'a', 'd', 'b'])
    expect(ElMessageBox.alert).not.toHaveBeenCalled()
    expect(ElMessage.success).not.toHaveBeenCalled()
  })

  it('lists what could be deleted neither way, and lists the rest again', async () => {
    await openSettled({
      ...four(),
      DeleteInstances: ok([
        { name: 'a', code: 200, msg: 'success' },
        { name: 'b', code: 1, msg: '无法移到回收站' },
        { name: 'c', code: 1, msg: '实例正在运行，请先停止' },
      ]),
      PurgeInstance: fail('删除失败: 权限不够'),
    })
    await tick('a', 'b', 'c')
    answerConfirms(true, true)
    await clickBar('删除')
    expect(home.fake.calls).toEqual([['DeleteInstances', ['c', 'a', 'b']], ['PurgeInstance', 'b'], ['ListInstance']])
    expect(alerts()).toEqual([['2 个实例未能删除：\nc：实例正在运行，请先停止\nb：删除失败: 权限不够', '提示']])
    // Logged, not toasted one by one.
    expect(ElMessage.warning).not.toHaveBeenCalled()
    expect(home.fake.log).toContainEqual(['warning', JSON.stringify(fail('删除失败: 权限不够'))])
  })
})

describe('a bulk start of profiles a newer browser wrote', () => {
  const newer = (name, profileVersion) => ({
    name,
    code: 1,
    msg: '配置文件来自更新版本的浏览器',
    profileVersion,
    browserVersion: '118.0',
  })

  it.each([
    { button: '启动', operation: 'StartInstances', forced: 'ForceStartInstances', verb: '启动' },
    { button: '重启', operation: 'RestartInstances', forced: 'ForceRestartInstances', verb: '重启' },
  ])(
    '$button asks once, listing them, then forces those alone and reports the whole',
    async ({ button, operation, forced, verb }) => {
      await openSettled({
        ...four(),
        [operation]: ok([newer('c', '120.0'), { name: 'a', code: 200, msg: 'success' }, newer('b', '121.0')]),
        [forced]: ok([
          { name: 'c', code: 200, msg: 'success' },
          { name: 'b', code: 1, msg: '启动浏览器失败' },
        ]),
      })
      await tick('a', 'b', 'c')
      answerConfirms(true)
      await clickBar(button)
      expect(ElMessageBox.confirm.mock.calls.map(([message]) => message)).toEqual([
        '2 个实例的配置文件来自更新版本的浏览器：c (120.0)、b (121.0)，用当前浏览器 (118.0) 打开可能丢失数据，仍要启动？',
      ])
      expect(home.fake.calls).toEqual([
        [operation, ['c', 'a', 'b']],
        [forced, ['c', 'b']],
      ])
      expect(alerts()).toEqual([[`1 个实例未能${verb}：\nb：启动浏览器失败`, '提示']])
    },
  )

  it('declined, forces nothing and reports only the rest', async () => {
    await openSettled({
      ...four(),
      StartInstances: ok([newer('c', '120.0'), { name: 'a', code: 1, msg: '实例不存在' }]),
    })
    await tick('a', 'c')
    answerConfirms(false)
    await clickBar('启动')
    expect(home.fake.calls).toEqual([['StartInstances', ['c', 'a']]])
    expect(alerts()).toEqual([['1 个实例未能启动：\na：实例不存在', '提示']])
  })
})
