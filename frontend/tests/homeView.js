// The home view mounted against a fake backend, and what the page tests read of it. A test file
// (in a folder of tests/) that uses it mocks Element Plus's message services (elementPlusMock.js)
// and sets up its hooks:
//
//   vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
//   useHomeView()
import { afterEach, beforeEach, expect, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { ElDialog, ElMessageBox, ElOption, ElSelect } from 'element-plus'
import { installElementPlus } from '../src/elementPlus'
import InstanceTable from '../src/components/instances/InstanceTable.vue'
import HomeView from '../src/views/HomeView.vue'
import { backend, installLumoset } from './fakeLumoset'

// Two workspaces, "w1" current, each with its own browser settings and instances.
export const twoWorkspaces = () =>
  backend({
    current: 'w1',
    workspaces: {
      w1: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a', 'b'] },
      w2: { browserPath: '/usr/bin/firefox', browserType: 'firefox', instances: ['c'] },
    },
  })

// The mounted view and the fake backend of the running test.
export const home = { wrapper: undefined, fake: undefined }

// Opens the view against the given answers and lets its start-up flow finish.
export async function open(answers) {
  home.fake = installLumoset(answers)
  // Element Plus as the page installs it: a component the view names and the page does not
  // install fails every test (see useHomeView).
  home.wrapper = mount(HomeView, { global: { plugins: [{ install: installElementPlus }] }, attachTo: document.body })
  await flushPromises()
  return home.fake
}

// Opens the view on the two workspaces and forgets what the start-up did.
export async function openSettled(overrides = {}) {
  await open({ ...twoWorkspaces(), ...overrides })
  home.fake.calls.length = 0
  home.fake.log.length = 0
}

export const workspaceSelect = () => home.wrapper.findAllComponents(ElSelect)[0]
export const typeSelect = () => home.wrapper.findAllComponents(ElSelect)[1]
export const pathInput = () => home.wrapper.find('.browser_conf input')
export const nameInput = () => home.wrapper.find('.instance_add input')
export const button = (scope, text) =>
  home.wrapper
    .find(scope)
    .findAll('button')
    .find((b) => b.text() === text)
export const tableRows = () => home.wrapper.findAll('.instance_table .el-table__body tr')
export const rows = () => tableRows().map((tr) => tr.findAll('td')[1].element.textContent)
export const rowButton = (index, text) =>
  tableRows()[index]
    .findAll('button')
    .find((b) => b.text() === text)
export const shown = () => ({
  workspace: workspaceSelect().props('modelValue'),
  options: workspaceSelect()
    .findAllComponents(ElOption)
    .map((o) => o.props('value')),
  path: pathInput().element.value,
  type: typeSelect().props('modelValue'),
  rows: rows(),
})
export const table = () => home.wrapper.findComponent(InstanceTable)
export const names = () => home.wrapper.findAll('.instance_table .instance_name').map((e) => e.text())
export const remarkLines = () => home.wrapper.findAll('.instance_table .instance_remark').map((e) => e.text())

// Whether the dialog of that class is open.
export const dialogOpen = (name) =>
  home.wrapper.findAllComponents(ElDialog).find((d) => d.vm.$attrs.class === name).props('modelValue')

// A dialog's fields, found by the class of their input ("settings_proxy"), and its buttons.
// The dialogs are put at the end of the document, outside the view.
export const field = (dialog, name) => document.querySelector(`${dialog} .${name} input, ${dialog} .${name} textarea`)
export const fields = (dialog, names) => Object.fromEntries(names.map((name) => [name, field(dialog, name).value]))
export async function type(dialog, values) {
  for (const [name, value] of Object.entries(values)) {
    const input = field(dialog, name)
    input.value = value
    input.dispatchEvent(new Event('input'))
  }
  await flushPromises()
}
export async function clickIn(dialog, text) {
  ;[...document.querySelectorAll(`${dialog} button`)].find((b) => b.textContent.trim() === text).click()
  await flushPromises()
}

// The instances of w1 with settings of their own ("b"), and w1's defaults for its instances.
export const withSettings = () => {
  const answers = twoWorkspaces()
  answers.state.workspaces.w1.instanceSettings = {
    b: { remark: '旧备注', startUrls: ['https://a.example/'], proxy: '', args: '--x' },
  }
  answers.state.workspaces.w1.settings = { startUrls: ['https://w.example/'], proxy: 'http://10.0.0.1:3128', args: '' }
  return answers
}

// What the user does with a select: the value changes, then the select reports the change.
export async function pick(select, value) {
  select.vm.$emit('update:modelValue', value)
  select.vm.$emit('change', value)
  await flushPromises()
}

// The prompt of a message box: confirmed with a text, or cancelled (null).
export function answerPrompt(value) {
  ElMessageBox.prompt.mockImplementation(() =>
    value === null ? Promise.reject('cancel') : Promise.resolve({ value, action: 'confirm' }),
  )
}

// The answers to the next questions, in order: confirmed (true) or cancelled.
export function answerConfirms(...answers) {
  for (const answer of answers) {
    ElMessageBox.confirm.mockImplementationOnce(() => (answer ? Promise.resolve('confirm') : Promise.reject('cancel')))
  }
}

export const PROMPT = ['请输入工作空间名称', '添加工作空间', { confirmButtonText: '确定', cancelButtonText: '取消' }]

// Each test starts with alerts confirmed and prompts cancelled, and fails when Vue could not
// resolve a component the view names or when the page wrote to the console.
export function useHomeView() {
  beforeEach(() => {
    vi.clearAllMocks()
    vi.spyOn(console, 'log')
    vi.spyOn(console, 'warn')
    vi.spyOn(console, 'error')
    ElMessageBox.alert.mockResolvedValue('confirm')
    answerPrompt(null)
  })

  afterEach(() => {
    home.wrapper?.unmount()
    home.wrapper = undefined
    const unresolved = console.warn.mock.calls.filter(([text]) => String(text).includes('Failed to resolve component'))
    expect(unresolved).toEqual([])
    // The page writes to its log, not to the console.
    expect(console.log).not.toHaveBeenCalled()
  })
}
