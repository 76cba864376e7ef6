import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import {
  NoRemotePassword,
  NoSecretStore,
  RemoteCredentialsRefused,
  RemotePasswordDropped,
  RemoteUrlInvalid,
  SharedUnavailable,
} from '../../src/api/messages'
import { fail } from '../fakeLumoset'
import {
  answerConfirms,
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
} from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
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
      '服务器地址',
      '用户名',
      '密码',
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

describe('the 共享 section of the workspace 设置 dialog', () => {
  const dialog = '.workspace_settings'
  const url = 'https://dav.example/lumoset/'
  // w1 linked to a folder, with a password kept unless told otherwise.
  const linked = ({ password = 'kept-secret', ...options } = {}) => {
    const answers = twoWorkspaces(options)
    answers.state.workspaces.w1.remote = { url, user: 'alice' }
    if (password) answers.state.secrets.w1 = password
    return answers
  }
  const twoWorkspaces = (options = {}) => {
    const answers = withSettings()
    Object.assign(answers.state, options)
    return answers
  }
  const remoteFields = () => fields(dialog, ['settings_remote_url', 'settings_remote_user', 'settings_remote_password'])
  const remoteFieldsOf = (typed) =>
    Object.fromEntries(Object.entries(typed).map(([name, value]) => [name.replace('settings_remote_', ''), value]))
  const remoteSaves = () => home.fake.calls.filter(([op]) => op === 'SaveWorkspaceRemote')
  const testResult = () => document.querySelector(`${dialog} .remote_test_result`)
  async function openDialog(answers) {
    await openSettled(answers)
    await settingsDialog().open()
    await flushPromises()
    home.fake.calls.length = 0
  }

  it('shows the saved address and user, and for a kept password only a placeholder saying so', async () => {
    for (const [answers, placeholder] of [
      [linked(), '已保存密码，留空则不变'],
      [linked({ password: '' }), '未保存密码，请输入'],
    ]) {
      await openDialog(answers)
      expect(remoteFields()).toEqual({ settings_remote_url: url, settings_remote_user: 'alice', settings_remote_password: '' })
      const password = field(dialog, 'settings_remote_password')
      expect(password.type).toBe('password')
      expect(password.placeholder).toBe(placeholder)
      home.wrapper.unmount()
    }
  })

  it('saves exactly the address, the user and the password with the other settings, and forgets the password', async () => {
    const answers = twoWorkspaces()
    await openDialog(answers)
    expect(remoteFields()).toEqual({ settings_remote_url: '', settings_remote_user: '', settings_remote_password: '' })
    await type(dialog, { settings_remote_url: ` ${url} `, settings_remote_user: 'alice', settings_remote_password: 's3cret' })
    await clickIn(dialog, '保存')
    expect(home.fake.calls.map(([op]) => op)).toEqual(['SaveWorkspaceSettings', 'SaveWorkspaceRemote'])
    expect(remoteSaves()).toEqual([['SaveWorkspaceRemote', { url, user: 'alice', password: 's3cret' }]])
    expect(answers.state.secrets.w1).toBe('s3cret')
    expect(dialogOpen('workspace_settings')).toBe(false)
    expect(ElMessage.success.mock.calls).toEqual([['已保存']])
    expect(field(dialog, 'settings_remote_password').value).toBe('')

    await settingsDialog().open()
    await flushPromises()
    expect(remoteFields()).toEqual({ settings_remote_url: url, settings_remote_user: 'alice', settings_remote_password: '' })
    expect(field(dialog, 'settings_remote_password').placeholder).toBe('已保存密码，留空则不变')
  })

  it('keeps the kept password when the field is left empty, and sends nothing of 共享 when nothing changed', async () => {
    const answers = linked()
    await openDialog(answers)
    await clickIn(dialog, '保存')
    expect(remoteSaves()).toEqual([])
    expect(answers.state.secrets.w1).toBe('kept-secret')
  })

  it('asks for the password again when the address or the user changed without one, on save and on test', async () => {
    const moves = [{ settings_remote_user: 'bob' }, { settings_remote_url: 'https://other.example/lumoset/' }]
    for (const move of moves) {
      for (const action of ['保存', '测试连接']) {
        vi.clearAllMocks()
        const answers = linked()
        await openDialog(answers)
        await type(dialog, move)
        await clickIn(dialog, action)
        const moved = { url, user: 'alice', ...remoteFieldsOf(move) }
        expect(home.fake.calls.filter(([op]) => op !== 'SaveWorkspaceSettings')).toEqual([
          ['SaveWorkspaceRemote', { ...moved, password: '' }],
        ])
        expect(answers.state.secrets.w1).toBe(undefined)
        expect(answers.state.workspaces.w1.remote).toEqual(moved)
        expect(dialogOpen('workspace_settings')).toBe(true)
        expect(ElMessage.success).not.toHaveBeenCalled()
        expect(field(dialog, 'settings_remote_password').placeholder).toBe('未保存密码，请输入')
        if (action === '保存') {
          expect(ElMessage.warning.mock.calls).toEqual([[RemotePasswordDropped]])
          expect(document.querySelector(`${dialog} .remote_note`).textContent).toBe(RemotePasswordDropped)
        } else {
          expect(testResult().textContent).toBe(RemotePasswordDropped)
          expect(testResult().classList.contains('is_failed')).toBe(true)
        }
        // The password typed now is kept for the new address and user.
        await type(dialog, { settings_remote_password: 'again' })
        await clickIn(dialog, '保存')
        expect(answers.state.secrets.w1).toBe('again')
        expect(dialogOpen('workspace_settings')).toBe(false)
        home.wrapper.unmount()
      }
    }
  })

  it('forgets a typed password when the dialog closes unsaved', async () => {
    await openDialog(linked())
    await type(dialog, { settings_remote_password: 'typed' })
    await clickIn(dialog, '取消')
    expect(field(dialog, 'settings_remote_password').value).toBe('')
    await settingsDialog().open()
    await flushPromises()
    expect(field(dialog, 'settings_remote_password').value).toBe('')
    expect(remoteSaves()).toEqual([])
  })

  it('tells what a save of 共享 answered: saved, saved without the password, or refused', async () => {
    const cases = [
      { answers: twoWorkspaces(), open: false, success: [['已保存']], alert: [], warning: [] },
      {
        answers: twoWorkspaces({ secretStore: NoSecretStore }),
        open: false,
        success: [],
        alert: [[NoSecretStore, '密码未保存', { type: 'warning', confirmButtonText: '确定' }]],
        warning: [],
      },
      {
        answers: { ...twoWorkspaces(), SaveWorkspaceRemote: fail(RemoteUrlInvalid) },
        open: true,
        success: [],
        alert: [],
        warning: [[RemoteUrlInvalid]],
      },
    ]
    for (const expected of cases) {
      vi.clearAllMocks()
      ElMessageBox.alert.mockResolvedValue('confirm')
      await openDialog(expected.answers)
      await type(dialog, { settings_remote_url: url, settings_remote_user: 'alice', settings_remote_password: 's3cret' })
      await settingsDialog()
        .save()
        .catch(() => {})
      await flushPromises()
      expect(dialogOpen('workspace_settings')).toBe(expected.open)
      expect(ElMessage.success.mock.calls).toEqual(expected.success)
      expect(ElMessageBox.alert.mock.calls).toEqual(expected.alert)
      expect(ElMessage.warning.mock.calls).toEqual(expected.warning)
      // The password goes once it was sent; a refused save leaves it to be sent again.
      expect(field(dialog, 'settings_remote_password').value).toBe(expected.open ? 's3cret' : '')
      if (!expected.open) expect(expected.answers.state.workspaces.w1.remote).toEqual({ url, user: 'alice' })
      home.wrapper.unmount()
    }
  })

  it('tests what the fields hold, saving it first, and shows the success or the failing step', async () => {
    const cases = [
      { state: {}, text: '连接成功', ok: true },
      { state: { remoteTest: RemoteCredentialsRefused }, text: RemoteCredentialsRefused, ok: false },
      { state: { remoteTest: '无法连接共享服务器（连接被拒绝）' }, text: '无法连接共享服务器（连接被拒绝）', ok: false },
      { state: { remoteTest: NoRemotePassword, secretStore: NoSecretStore }, text: NoRemotePassword, ok: false, note: NoSecretStore },
    ]
    for (const { state, text, ok, note = '' } of cases) {
      const answers = twoWorkspaces(state)
      await openDialog(answers)
      await type(dialog, { settings_remote_url: url, settings_remote_user: 'alice', settings_remote_password: 's3cret' })
      await clickIn(dialog, '测试连接')
      expect(home.fake.calls).toEqual([
        ['SaveWorkspaceRemote', { url, user: 'alice', password: 's3cret' }],
        ['TestWorkspaceRemote'],
      ])
      expect(testResult().textContent).toBe(text)
      expect(testResult().classList.contains(ok ? 'is_ok' : 'is_failed')).toBe(true)
      expect(document.querySelector(`${dialog} .remote_note`)?.textContent ?? '').toBe(note)
      expect(field(dialog, 'settings_remote_password').value).toBe('')
      expect(dialogOpen('workspace_settings')).toBe(true)
      // Tested again unchanged, the link is only tried.
      home.fake.calls.length = 0
      await clickIn(dialog, '测试连接')
      expect(home.fake.calls).toEqual([['TestWorkspaceRemote']])
      home.wrapper.unmount()
    }
  })

  it('does not test a link the backend refused to save, and shows why', async () => {
    await openDialog({ ...twoWorkspaces(), SaveWorkspaceRemote: fail(RemoteUrlInvalid) })
    await type(dialog, { settings_remote_url: 'http://dav.example/', settings_remote_user: 'alice' })
    await clickIn(dialog, '测试连接')
    expect(home.fake.calls.map(([op]) => op)).toEqual(['SaveWorkspaceRemote'])
    expect(testResult().textContent).toBe(RemoteUrlInvalid)
  })

  it('asks before unlinking, and unlinks only when confirmed', async () => {
    for (const sure of [false, true]) {
      const answers = linked()
      await openDialog(answers)
      await type(dialog, { settings_remote_url: '' })
      answerConfirms(sure)
      await clickIn(dialog, '保存')
      expect(ElMessageBox.confirm.mock.calls.at(-1)).toEqual([
        '确定解除工作空间 w1 的共享？本机的实例保留，服务器上的文件不会删除。',
        '解除共享',
        { confirmButtonText: '解除共享', cancelButtonText: '取消', type: 'warning' },
      ])
      if (sure) {
        expect(home.fake.calls.map(([op]) => op)).toEqual(['SaveWorkspaceSettings', 'SaveWorkspaceRemote'])
        expect(remoteSaves()).toEqual([['SaveWorkspaceRemote', { url: '', user: '', password: '' }]])
        expect(answers.state.workspaces.w1.remote).toBe(undefined)
        expect(dialogOpen('workspace_settings')).toBe(false)
      } else {
        expect(home.fake.calls).toEqual([])
        expect(answers.state.workspaces.w1.remote).toEqual({ url, user: 'alice' })
        expect(dialogOpen('workspace_settings')).toBe(true)
      }
      home.wrapper.unmount()
    }
  })

  it('has no 共享 section where the system has no shared workspaces, and says nothing of it', async () => {
    await openDialog({ ...withSettings(), LoadWorkspaceRemote: fail(SharedUnavailable) })
    expect(dialogOpen('workspace_settings')).toBe(true)
    expect(field(dialog, 'settings_remote_url')).toBe(null)
    expect(ElMessage.warning).not.toHaveBeenCalled()
    await clickIn(dialog, '保存')
    expect(home.fake.calls.map(([op]) => op)).toEqual(['SaveWorkspaceSettings'])
  })
})
