import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage } from 'element-plus'
import { fail } from './fakeLumoset'
import {
  button,
  clickIn,
  dialogOpen,
  field,
  fields,
  home,
  openSettled,
  type,
  useHomeView,
  withSettings,
} from './homeView'

vi.mock('element-plus', async (original) => (await import('./elementPlusMock')).mocked(original))
useHomeView()

const settingsDialog = () => home.wrapper.vm.settingsDialog

describe('the workspace 设置 dialog', () => {
  it('the workspace 设置 dialog edits the defaults of the current workspace, which have no remark', async () => {
    await openSettled(withSettings())
    await button('.workspace_conf', '设置').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['LoadWorkspaceSettings']])
    const dialog = '.workspace_settings'
    expect(document.querySelector(`${dialog} .el-dialog__title`).textContent).toBe('工作空间设置')
    expect([...document.querySelectorAll(`${dialog} .el-form-item__label`)].map((l) => l.textContent)).toEqual([
      '启动页',
      '代理',
      '启动参数',
      '自动化',
      '同时启动数',
    ])
    expect(fields(dialog, ['settings_start_urls', 'settings_proxy', 'settings_args'])).toEqual({
      settings_start_urls: 'https://w.example/',
      settings_proxy: 'http://10.0.0.1:3128',
      settings_args: '',
    })
    await type(dialog, { settings_start_urls: 'https://w.example/\nhttps://two.example/', settings_proxy: '' })
    await clickIn(dialog, '保存')
    expect(home.fake.calls).toEqual([
      ['LoadWorkspaceSettings'],
      [
        'SaveWorkspaceSettings',
        {
          startUrls: ['https://w.example/', 'https://two.example/'],
          proxy: '',
          args: '',
          automation: false,
          parallelStarts: 4,
        },
      ],
    ])
    expect(ElMessage.success.mock.calls).toEqual([['已保存']])
    expect(dialogOpen('workspace_settings')).toBe(false)
  })

  it('shows and saves 同时启动数, 4 where nothing was saved, and only in the workspace dialog', async () => {
    const answers = withSettings()
    await openSettled(answers)
    await settingsDialog().open()
    await flushPromises()
    const input = () => field('.workspace_settings', 'settings_parallel_starts')
    expect(input().value).toBe('4')
    input().value = '12'
    input().dispatchEvent(new Event('input'))
    input().dispatchEvent(new Event('change'))
    await clickIn('.workspace_settings', '保存')
    expect(home.fake.calls.at(-1)).toEqual(['SaveWorkspaceSettings', expect.objectContaining({ parallelStarts: 12 })])
    expect(answers.state.workspaces.w1.settings.parallelStarts).toBe(12)

    await settingsDialog().open()
    await flushPromises()
    expect(input().value).toBe('12')
    await home.wrapper.vm.editDialog.open('a')
    await flushPromises()
    expect(document.querySelector('.instance_edit .settings_parallel_starts')).toBe(null)
  })

  it('keeps the workspace 设置 dialog open when the backend refuses the settings', async () => {
    await openSettled({ ...withSettings(), SaveWorkspaceSettings: fail('启动参数中的引号不成对') })
    await settingsDialog().open()
    await type('.workspace_settings', { settings_args: '"open' })
    await expect(settingsDialog().save()).rejects.toEqual(fail('启动参数中的引号不成对'))
    expect(dialogOpen('workspace_settings')).toBe(true)
    expect(ElMessage.success).not.toHaveBeenCalled()
  })
})
