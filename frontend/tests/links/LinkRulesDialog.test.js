import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox, ElOptionGroup, ElSelect } from 'element-plus'
import { fail, ok } from '../fakeLumoset'
import { button, dialogOpen, home, openSettled, pick, twoWorkspaces, useHomeView } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

const DIALOG = '.link_rules'

// Three rules in their order; the instance of the second is gone.
const RULES = [
  { host: 'example.com', workspace: 'w1', instance: 'a', exists: true },
  { host: 'mail.example.org', workspace: 'w2', instance: 'old', exists: false },
  { host: '例子.cn', workspace: 'w2', instance: 'c', exists: true },
]
const saved = (rules) => rules.map(({ host, workspace, instance }) => ({ host, workspace, instance }))
const [A, B, C] = saved(RULES)

// Every workspace's instances as the picker's service lists them, running first.
const PICKS = [
  { workspace: 'w2', name: 'c', remark: '', running: true, lastStarted: '2026-12-17T09:00:00Z' },
  { workspace: 'w1', name: 'b', remark: '', running: false, lastStarted: null },
  { workspace: 'w1', name: 'a', remark: '', running: false, lastStarted: null },
]

// The home view with the rules above, the instances, and Lumoset not the default browser; the
// rules saved are kept and answered again.
function withRules({ isDefault = false, ...answers } = {}) {
  const scene = { rules: structuredClone(RULES), isDefault }
  return {
    ...twoWorkspaces(),
    scene,
    ListLinkRules: () => ok(scene.rules.length ? structuredClone(scene.rules) : null),
    SaveLinkRules: (rules) => {
      scene.rules = rules.map((r) => ({ ...r, exists: true }))
      return ok()
    },
    ListPickInstances: ok(PICKS),
    GetDefaultBrowser: () => ok({ isDefault: scene.isDefault }),
    SetDefaultBrowser: () => {
      scene.isDefault = true
      return ok()
    },
    ...answers,
  }
}

async function openRules(answers) {
  await openSettled(withRules(answers))
  await button('.workspace_conf', '链接规则').trigger('click')
  await flushPromises()
}

const ruleRows = () => [...document.querySelectorAll(`${DIALOG} .rule_item`)]
const shownRules = () =>
  ruleRows().map((row) => ({
    host: row.querySelector('.rule_host').textContent,
    workspace: row.querySelector('.rule_workspace').textContent,
    instance: row.querySelector('.rule_instance_name').textContent,
    gone: row.querySelector('.rule_gone')?.textContent ?? null,
  }))
const buttonIn = (scope, text) => [...scope.querySelectorAll('button')].find((b) => b.textContent.trim() === text)
async function click(element) {
  element.click()
  await flushPromises()
}
const rowButton = (index, text) => buttonIn(ruleRows()[index], text)
const dialogButton = (text) => buttonIn(document.querySelector(DIALOG), text)
const instanceSelect = () => home.wrapper.findAllComponents(ElSelect).find((s) => s.classes().includes('rule_add_instance'))
const defaultState = () => document.querySelector(`${DIALOG} .default_state`).textContent

async function addRule(host, workspace, name) {
  const input = document.querySelector(`${DIALOG} .rule_add_host input`)
  input.value = host
  input.dispatchEvent(new Event('input'))
  if (workspace !== undefined) await pick(instanceSelect(), JSON.stringify([workspace, name]))
  await click(buttonIn(document.querySelector(`${DIALOG} .rule_add`), '添加'))
}

describe('the 链接规则 dialog', () => {
  it('lists the rules in their order and marks a rule whose instance is gone', async () => {
    await openRules()
    expect(dialogOpen('link_rules')).toBe(true)
    expect(home.fake.calls).toEqual(
      expect.arrayContaining([['ListLinkRules'], ['ListPickInstances'], ['GetDefaultBrowser']]),
    )
    expect(shownRules()).toEqual([
      { host: 'example.com', workspace: 'w1', instance: 'a', gone: null },
      { host: 'mail.example.org', workspace: 'w2', instance: 'old', gone: '实例已不存在' },
      { host: '例子.cn', workspace: 'w2', instance: 'c', gone: null },
    ])
  })

  it('says when there is no rule yet', async () => {
    await openSettled(withRules())
    home.fake.answers.scene.rules = []
    await button('.workspace_conf', '链接规则').trigger('click')
    await flushPromises()
    expect(ruleRows()).toEqual([])
    expect(document.querySelector(`${DIALOG} .rules_none`).textContent).toBe('还没有规则')
  })

  it('offers every instance to a new rule, grouped by workspace in name order', async () => {
    await openRules()
    const groups = instanceSelect()
      .findAllComponents(ElOptionGroup)
      .map((g) => [g.props('label'), g.findAllComponents({ name: 'ElOption' }).map((o) => o.props('value'))])
    expect(groups).toEqual([
      ['w1', [JSON.stringify(['w1', 'a']), JSON.stringify(['w1', 'b'])]],
      ['w2', [JSON.stringify(['w2', 'c'])]],
    ])
  })

  it.each([
    { what: 'nothing changed', edit: async () => {}, sends: [A, B, C] },
    { what: 'the second moved up', edit: () => click(rowButton(1, '上移')), sends: [B, A, C] },
    { what: 'the first moved down', edit: () => click(rowButton(0, '下移')), sends: [B, A, C] },
    {
      what: 'the last moved up twice',
      edit: async () => {
        await click(rowButton(2, '上移'))
        await click(rowButton(1, '上移'))
      },
      sends: [C, A, B],
    },
    { what: 'the first moved up: it stays', edit: () => click(rowButton(0, '上移')), sends: [A, B, C] },
    { what: 'the last moved down: it stays', edit: () => click(rowButton(2, '下移')), sends: [A, B, C] },
    { what: 'the gone one removed', edit: () => click(rowButton(1, '删除')), sends: [A, C] },
    {
      what: 'every rule removed',
      edit: async () => {
        for (let i = 0; i < 3; i += 1) await click(rowButton(0, '删除'))
      },
      sends: [],
    },
    {
      what: 'a rule added, trimmed, last',
      edit: () => addRule('  shop.example.net ', 'w1', 'b'),
      sends: [A, B, C, { host: 'shop.example.net', workspace: 'w1', instance: 'b' }],
    },
    {
      what: 'a rule added then moved first',
      edit: async () => {
        await addRule('news.example.com', 'w2', 'c')
        for (let i = 3; i > 0; i -= 1) await click(rowButton(i, '上移'))
      },
      sends: [{ host: 'news.example.com', workspace: 'w2', instance: 'c' }, A, B, C],
    },
  ])('saves the whole ordered list with $what', async ({ edit, sends }) => {
    await openRules()
    home.fake.calls.length = 0
    await edit()
    expect(home.fake.calls).toEqual([])
    await click(dialogButton('保存'))
    expect(home.fake.calls).toEqual([['SaveLinkRules', sends]])
    expect(dialogOpen('link_rules')).toBe(false)
    expect(ElMessage.success.mock.calls).toEqual([['已保存']])
  })

  it.each([
    { what: 'no site', host: '  ', workspace: 'w1', name: 'a', alert: '请输入网站' },
    { what: 'no instance', host: 'example.net', workspace: undefined, alert: '请选择实例' },
  ])('adds no rule with $what', async ({ host, workspace, name, alert }) => {
    await openRules()
    await addRule(host, workspace, name)
    expect(ElMessageBox.alert.mock.calls).toEqual([[alert, '提示']])
    expect(ruleRows()).toHaveLength(3)
  })

  it('取消 forgets the changes: the rules are read again when it opens next', async () => {
    await openRules()
    await click(rowButton(0, '删除'))
    await addRule('x.example.com', 'w1', 'b')
    await click(dialogButton('取消'))
    expect(dialogOpen('link_rules')).toBe(false)
    await button('.workspace_conf', '链接规则').trigger('click')
    await flushPromises()
    expect(shownRules().map((r) => r.host)).toEqual(['example.com', 'mail.example.org', '例子.cn'])
    expect(home.fake.calls.filter(([op]) => op === 'SaveLinkRules')).toEqual([])
  })

  it('shows a refused list and stays open with the changes', async () => {
    await openRules({ SaveLinkRules: fail('规则的网站不合法') })
    await addRule('bad host', 'w1', 'a')
    await click(dialogButton('保存'))
    expect(ElMessage.warning.mock.calls).toEqual([['规则的网站不合法']])
    expect(ElMessage.success).not.toHaveBeenCalled()
    expect(dialogOpen('link_rules')).toBe(true)
    expect(shownRules().map((r) => r.host)).toEqual(['example.com', 'mail.example.org', '例子.cn', 'bad host'])
  })

  it.each([
    { isDefault: true, text: 'Lumoset 是默认浏览器', disabled: true },
    { isDefault: false, text: 'Lumoset 不是默认浏览器', disabled: false },
  ])('says whether Lumoset is the default browser ($isDefault)', async ({ isDefault, text, disabled }) => {
    await openRules({ isDefault })
    expect(defaultState()).toBe(text)
    expect(dialogButton('设为默认浏览器').disabled).toBe(disabled)
  })

  it('设为默认浏览器 asks the desktop, then reads the state again', async () => {
    await openRules()
    home.fake.calls.length = 0
    await click(dialogButton('设为默认浏览器'))
    expect(home.fake.calls).toEqual([['SetDefaultBrowser'], ['GetDefaultBrowser']])
    expect(defaultState()).toBe('Lumoset 是默认浏览器')
  })

  it('shows a refused 设为默认浏览器 and the state read again', async () => {
    await openRules({ SetDefaultBrowser: fail('无法设置默认浏览器') })
    home.fake.calls.length = 0
    await click(dialogButton('设为默认浏览器'))
    expect(ElMessage.warning.mock.calls).toEqual([['无法设置默认浏览器']])
    expect(home.fake.calls).toEqual([['SetDefaultBrowser'], ['GetDefaultBrowser']])
    expect(defaultState()).toBe('Lumoset 不是默认浏览器')
  })

  it('opens with the rules even where the default browser cannot be read', async () => {
    await openRules({ GetDefaultBrowser: fail('读取默认浏览器失败') })
    expect(dialogOpen('link_rules')).toBe(true)
    expect(defaultState()).toBe('无法读取默认浏览器')
    expect(ElMessage.warning).not.toHaveBeenCalled()
    expect(ruleRows()).toHaveLength(3)
  })
})
