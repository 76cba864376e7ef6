import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ElMessage, ElMessageBox } from 'element-plus'
import { DeleteInstance, PurgeInstance } from '../../src/api/home'
import { deleteWithPurge } from '../../src/utils/deleteWithPurge'
import { fail, installLumoset } from '../fakeLumoset'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))

const NO_TRASH = fail('无法移到回收站')
let fake
beforeEach(() => {
  vi.clearAllMocks()
  fake = installLumoset()
})

// The answers to the questions, in order: confirmed (true) or cancelled.
function answerConfirms(...answers) {
  for (const answer of answers) {
    ElMessageBox.confirm.mockImplementationOnce(() => (answer ? Promise.resolve('confirm') : Promise.reject('cancel')))
  }
}

const remove = (options = {}) =>
  deleteWithPurge({ what: '实例', name: 'a', remove: DeleteInstance, purge: PurgeInstance, ...options })

describe('deleteWithPurge', () => {
  it.each([
    { what: 'declined', confirms: [false], deleteAnswer: undefined, gone: false, calls: [], success: [] },
    { what: 'moved to the trash', confirms: [true], deleteAnswer: undefined, gone: true, calls: ['DeleteInstance'], success: ['已删除'] },
    {
      what: 'purged where there is no trash',
      confirms: [true, true],
      deleteAnswer: NO_TRASH,
      gone: true,
      calls: ['DeleteInstance', 'PurgeInstance'],
      success: ['已永久删除'],
    },
    {
      what: 'kept where there is no trash and purging is declined',
      confirms: [true, false],
      deleteAnswer: NO_TRASH,
      gone: false,
      calls: ['DeleteInstance'],
      success: [],
    },
  ])('$what: answers $gone', async ({ confirms, deleteAnswer, gone, calls, success }) => {
    answerConfirms(...confirms)
    if (deleteAnswer) fake.answers.DeleteInstance = deleteAnswer
    await expect(remove()).resolves.toBe(gone)
    expect(fake.calls).toEqual(calls.map((op) => [op, 'a']))
    expect(ElMessageBox.confirm).toHaveBeenCalledTimes(confirms.length)
    expect(ElMessage.success.mock.calls).toEqual(success.map((text) => [text]))
  })

  it('asks with the name and the warning, and names the purge as final', async () => {
    answerConfirms(true, false)
    fake.answers.DeleteInstance = NO_TRASH
    await remove({ what: '工作空间', name: 'w1', warning: '其中的实例会一并删除。' })
    expect(ElMessageBox.confirm.mock.calls).toEqual([
      ['确定删除工作空间 w1？其中的实例会一并删除。', '提示', { confirmButtonText: '删除', cancelButtonText: '取消', type: 'warning' }],
      ['回收站不可用，是否永久删除工作空间 w1？此操作无法撤销。', '永久删除', { confirmButtonText: '永久删除', cancelButtonText: '取消', type: 'error' }],
    ])
  })

  it.each([
    { what: 'another failure of the delete', answers: { DeleteInstance: fail('实例正在运行，请先停止') }, calls: ['DeleteInstance'] },
    { what: 'a failed purge', answers: { DeleteInstance: NO_TRASH, PurgeInstance: fail('删除实例失败') }, calls: ['DeleteInstance', 'PurgeInstance'] },
  ])('rejects with $what, shown as a warning, and asks nothing more', async ({ answers, calls }) => {
    answerConfirms(true, true)
    Object.assign(fake.answers, answers)
    const refused = answers.PurgeInstance ?? answers.DeleteInstance
    await expect(remove()).rejects.toEqual(refused)
    expect(fake.calls).toEqual(calls.map((op) => [op, 'a']))
    expect(ElMessageBox.confirm).toHaveBeenCalledTimes(calls.length)
    expect(ElMessage.warning.mock.calls.at(-1)).toEqual([refused.msg])
    expect(ElMessage.success).not.toHaveBeenCalled()
  })
})
