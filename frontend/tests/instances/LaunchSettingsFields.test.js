import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { clickIn, home, openSettled, useHomeView, withSettings } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// The settings both dialogs share, with the switch of the same fields component.
describe('the 自动化 switch', () => {
  it.each([
    ['.instance_edit', () => home.wrapper.vm.editDialog.open('a'), 'SaveInstanceSettings'],
    ['.workspace_settings', () => home.wrapper.vm.settingsDialog.open(), 'SaveWorkspaceSettings'],
  ])('the 自动化 switch of %s shows what is saved, says who can then drive the browser, and saves a change', async (
    dialog,
    openDialog,
    operation,
  ) => {
    const answers = withSettings()
    answers.state.workspaces.w1.instanceSettings.a = { automation: true }
    answers.state.workspaces.w1.settings.automation = true
    await openSettled(answers)
    await openDialog()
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
    const saved = home.fake.calls.find(([op]) => op === operation)
    expect(saved.at(-1)).toMatchObject({ automation: false })
  })
})
