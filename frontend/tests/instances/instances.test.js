import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { deferred, fail, ok } from '../fakeLumoset'
import {
  answerConfirms,
  button,
  home,
  nameInput,
  names,
  open,
  openSettled,
  remarkLines,
  rowButton,
  rows,
  shown,
  table,
  useHomeView,
  withSettings,
} from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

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
    expect(home.fake.calls).toEqual([])
  })

  it('adds the name as typed and lists again without waiting for the listing', async () => {
    await openSettled()
    const listing = deferred()
    home.fake.answers.ListInstance = () => listing.promise
    await nameInput().setValue(' d')

    let added = false
    home.wrapper.vm.instances.add().then(() => (added = true))
    await flushPromises()
    expect(added).toBe(true)
    expect(home.fake.calls).toEqual([['AddInstance', ' d'], ['ListInstance']])
    expect(rows()).toEqual(['a', 'b'])

    listing.resolve(ok(['a', 'b', ' d']))
    await flushPromises()
    expect(rows()).toEqual(['a', 'b', ' d'])
    // The typed name stays, so adding it again is refused by the view itself.
    expect(nameInput().element.value).toBe(' d')
    await button('.instance_add', '添加').trigger('click')
    expect(ElMessageBox.alert.mock.calls).toEqual([['实例名称已存在', '提示']])
    expect(home.fake.calls).toHaveLength(2)
  })

  it('lists nothing again when the backend refuses the instance', async () => {
    await openSettled({ AddInstance: fail('实例已存在') })
    await nameInput().setValue('x')
    await expect(home.wrapper.vm.instances.add()).rejects.toEqual(fail('实例已存在'))
    await flushPromises()
    expect(home.fake.calls).toEqual([['AddInstance', 'x']])
  })

  it('starts the instance of the clicked row and changes nothing on the page', async () => {
    await openSettled()
    const before = shown()
    await rowButton(1, '启动').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['StartInstance', 'b']])
    expect(shown()).toEqual(before)
  })
})

describe('remarks', () => {
  it('shows each remark as a second line under its name, read after the listing', async () => {
    await open(withSettings())
    expect(names()).toEqual(['a', 'b'])
    expect(remarkLines()).toEqual(['旧备注'])
    expect(home.wrapper.findAll('.instance_table tbody tr')[1].find('.instance_remark').exists()).toBe(true)
    expect(home.fake.polls).toContainEqual(['ListInstanceDetails'])
  })
})

describe('row controls', () => {
  it.each([
    ['stop', 'StopInstance', '已停止'],
    ['restart', 'RestartInstance', '已重启'],
  ])('%s from the row menu calls %s and says so', async (command, operation, toast) => {
    await openSettled()
    home.fake.answers.state.workspaces.w1.running = { a: true }
    table().vm.$emit(command, 'a')
    await flushPromises()
    expect(home.fake.calls).toEqual([[operation, 'a']])
    expect(ElMessage.success.mock.calls).toEqual([[toast]])
  })

  it('creates a shortcut from the row menu and says so, or shows why not', async () => {
    await openSettled()
    table().vm.$emit('shortcut', 'b')
    await flushPromises()
    expect(home.fake.calls).toEqual([['CreateInstanceShortcut', 'b']])
    expect(ElMessage.success.mock.calls).toEqual([['已创建快捷方式']])

    home.fake.answers.state.workspaces.w1.instances = ['a']
    await expect(home.wrapper.vm.instances.createShortcut('b')).rejects.toEqual(fail('实例不存在'))
    expect(ElMessage.warning.mock.calls).toEqual([['实例不存在']])
    expect(ElMessage.success).toHaveBeenCalledTimes(1)
  })

  it('shows the backend message when stopping an instance that does not run', async () => {
    await openSettled()
    await expect(home.wrapper.vm.instances.stop('b')).rejects.toEqual(fail('实例未运行'))
    expect(ElMessage.warning.mock.calls).toEqual([['实例未运行']])
    expect(ElMessage.success).not.toHaveBeenCalled()
  })

  it('deletes only after the question is confirmed, then lists again', async () => {
    await openSettled()
    answerConfirms(false)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0].slice(0, 2)).toEqual(['确定删除实例 a？', '提示'])
    expect(ElMessageBox.confirm.mock.calls[0][2]).toMatchObject({ confirmButtonText: '删除', cancelButtonText: '取消' })
    expect(home.fake.calls).toEqual([])

    answerConfirms(true)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['DeleteInstance', 'a'], ['ListInstance']])
    expect(rows()).toEqual(['b'])
    expect(ElMessage.success.mock.calls).toEqual([['已删除']])
  })

  it.each([
    [true, [['DeleteInstance', 'a'], ['PurgeInstance', 'a'], ['ListInstance']], ['b']],
    [false, [['DeleteInstance', 'a']], ['a', 'b']],
  ])('offers deleting for good where no trash can take it (confirmed: %s)', async (confirmed, calls, left) => {
    await openSettled({ DeleteInstance: fail('无法移到回收站') })
    answerConfirms(true, confirmed)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[1][0]).toBe('回收站不可用，是否永久删除实例 a？此操作无法撤销。')
    expect(home.fake.calls).toEqual(calls)
    expect(rows()).toEqual(left)
  })
})
