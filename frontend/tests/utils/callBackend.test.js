import { beforeEach, describe, expect, it, vi } from 'vitest'
import { ElMessage } from 'element-plus'
import { AddWorkspace, ListWorkspace, StartInstance } from '../../src/api/home'
import { callBackend, quietCall } from '../../src/utils/callBackend'
import { fail, installLumoset, ok } from '../fakeLumoset'

vi.mock('element-plus', async (importOriginal) => ({
  ...(await importOriginal()),
  ElMessage: { warning: vi.fn(), error: vi.fn() },
}))

let fake
beforeEach(() => {
  vi.clearAllMocks()
  vi.spyOn(console, 'error').mockImplementation(() => {})
  fake = installLumoset()
})

const toasts = () => [
  ...ElMessage.warning.mock.calls.map(([text]) => ['warning', text]),
  ...ElMessage.error.mock.calls.map(([text]) => ['error', text]),
]

describe('callBackend', () => {
  it('hands the arguments to the binding unchanged and fulfils with data', async () => {
    fake.answers.AddWorkspace = (name) => ok({ added: name })
    await expect(callBackend(AddWorkspace, ' a b ')).resolves.toEqual({ added: ' a b ' })
    expect(fake.calls).toEqual([['AddWorkspace', ' a b ']])
    expect(toasts()).toEqual([])
    expect(fake.log).toEqual([])
  })

  it('fulfils with none when a success carries no data', async () => {
    fake.answers.StartInstance = { code: 200, msg: 'success' }
    await expect(callBackend(StartInstance, 'a')).resolves.toBeUndefined()
    expect(toasts()).toEqual([])
  })

  const noCode = { msg: '没有代码', data: [1] }
  it.each([
    {
      what: 'a failed Dto',
      answer: fail('实例已存在'),
      toasts: [['warning', '实例已存在']],
      log: [['warning', '{"code":1,"msg":"实例已存在","data":null}']],
    },
    {
      what: 'a code that is the text "200"',
      answer: { code: '200', msg: 'success', data: 'x' },
      toasts: [['warning', 'success']],
      log: [['warning', '{"code":"200","msg":"success","data":"x"}']],
    },
    {
      what: 'an answer without a code',
      answer: noCode,
      toasts: [['warning', '没有代码']],
      log: [
        ['error', '响应结果格式错误: {"msg":"没有代码","data":[1]}'],
        ['warning', '{"msg":"没有代码","data":[1]}'],
      ],
    },
    {
      what: 'a code of null',
      answer: { code: null, msg: 'm', data: null },
      toasts: [['warning', 'm']],
      log: [
        ['error', '响应结果格式错误: {"code":null,"msg":"m","data":null}'],
        ['warning', '{"code":null,"msg":"m","data":null}'],
      ],
    },
    {
      what: 'a failed answer without a msg',
      answer: { code: 1 },
      toasts: [['warning', '{"code":1}']],
      log: [['warning', '{"code":1}']],
    },
  ])('rejects with the answer itself on $what', async ({ answer, toasts: shown, log }) => {
    fake.answers.ListWorkspace = answer
    await expect(callBackend(ListWorkspace)).rejects.toBe(answer)
    expect(toasts()).toEqual(shown)
    expect(fake.log).toEqual(log)
    expect(console.error).not.toHaveBeenCalled()
  })

  it.each([
    { what: 'missing', answer: undefined, text: 'undefined' },
    { what: 'null', answer: null, text: 'null' },
  ])('reports an answer that is $what as a format error, then as a failure', async ({ answer, text }) => {
    fake.answers.ListWorkspace = () => answer
    const failure = await callBackend(ListWorkspace).catch((e) => e)
    expect(failure).toBeInstanceOf(TypeError)
    expect(console.error).not.toHaveBeenCalled()
    expect(toasts()).toEqual([['error', failure.message]])
    expect(fake.log).toEqual([
      ['error', '响应结果格式错误: ' + text],
      ['error', 'TypeError: ' + failure.message],
    ])
  })

  it.each([
    {
      what: 'a text from the call mechanism',
      failure: "error parsing arguments: received 0 arguments to method 'main.HomeEvent.AddWorkspace', expected 1",
      toast: "error parsing arguments: received 0 arguments to method 'main.HomeEvent.AddWorkspace', expected 1",
      line: "error parsing arguments: received 0 arguments to method 'main.HomeEvent.AddWorkspace', expected 1",
    },
    { what: 'an error object', failure: new RangeError('too far'), toast: 'too far', line: 'RangeError: too far' },
  ])('rejects with the failure when the call rejects with $what', async ({ failure, toast, line }) => {
    fake.answers.AddWorkspace = () => Promise.reject(failure)
    await expect(callBackend(AddWorkspace, 'w')).rejects.toBe(failure)
    expect(toasts()).toEqual([['error', toast]])
    expect(fake.log).toEqual([['error', line]])
    expect(console.error).not.toHaveBeenCalled()
  })

  it('rejects without a toast or a log line when the binding cannot be called', async () => {
    delete window.lumoset.main.HomeEvent.StartInstance
    await expect(callBackend(StartInstance, 'a')).rejects.toBeInstanceOf(TypeError)
    expect(fake.calls).toEqual([])
    expect(toasts()).toEqual([])
    expect(fake.log).toEqual([])
  })
})

describe('quietCall', () => {
  it.each([
    { what: 'a success', answer: () => ok(['w1']), settles: { data: ['w1'] } },
    { what: 'a success without data', answer: () => ok(null), settles: { data: null } },
    { what: 'a failed answer', answer: () => fail('读取目录失败'), settles: null },
    { what: 'an answer without a code', answer: () => ({ msg: 'm', data: [1] }), settles: null },
    { what: 'no answer', answer: () => undefined, settles: null },
    { what: 'a rejected call', answer: () => Promise.reject(new Error('gone')), settles: null },
  ])('settles with $settles for $what, and shows and logs nothing', async ({ answer, settles }) => {
    fake.answers.ListWorkspace = answer
    await expect(quietCall(ListWorkspace)).resolves.toEqual(settles)
    expect(toasts()).toEqual([])
    expect(fake.log).toEqual([])
    expect(console.error).not.toHaveBeenCalled()
  })

  it('hands the arguments on, and settles with null when the binding cannot be called', async () => {
    fake.answers.AddWorkspace = (name) => ok({ added: name })
    await expect(quietCall(AddWorkspace, ' a ')).resolves.toEqual({ data: { added: ' a ' } })
    delete window.lumoset.main.HomeEvent.StartInstance
    await expect(quietCall(StartInstance, 'a')).resolves.toBeNull()
    expect(fake.calls).toEqual([['AddWorkspace', ' a ']])
  })
})
