import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { fail, ok } from '../fakeLumoset'
import {
  clickIn,
  dialogOpen,
  fields,
  home,
  names,
  openSettled,
  remarkLines,
  rows,
  table,
  type,
  useHomeView,
  withSettings,
} from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// The dialog's own open and save, for the failures the tests wait for.
const editDialog = () => home.wrapper.vm.editDialog
// Opens the 修改 dialog of an instance from its row's menu.
async function openEdit(name) {
  table().vm.$emit('edit', name)
  await flushPromises()
}

const INSTANCE_FIELDS = ['edit_name', 'settings_remark', 'settings_start_urls', 'settings_proxy', 'settings_args']

describe('the 修改 dialog', () => {
  it('renames from the 修改 dialog and lists again', async () => {
    await openSettled()
    await openEdit('b')
    const dialog = document.querySelector('.instance_edit')
    expect(dialog.querySelector('.el-dialog__title').textContent).toBe('修改实例')
    const input = dialog.querySelector('input')
    expect(input.value).toBe('b')
    input.value = 'renamed'
    input.dispatchEvent(new Event('input'))
    await flushPromises()
    ;[...dialog.querySelectorAll('button')].find((b) => b.textContent.trim() === '保存').click()
    await flushPromises()
    // The dialog read the instance's settings when it opened; they did not change.
    expect(home.fake.calls).toEqual([['LoadInstanceSettings', 'b'], ['RenameInstance', 'b', 'renamed'], ['ListInstance']])
    expect(rows()).toEqual(['a', 'renamed'])
    expect(dialogOpen('instance_edit')).toBe(false)
  })

  it.each([
    ['', '请输入名称'],
    ['a', '实例名称已存在'],
  ])('refuses the name %j in the 修改 dialog without a call', async (name, message) => {
    await openSettled()
    await openEdit('b')
    home.fake.calls.length = 0
    await type('.instance_edit', { edit_name: name })
    await editDialog().save()
    expect(ElMessageBox.alert.mock.calls).toEqual([[message, '提示']])
    expect(home.fake.calls).toEqual([])
    expect(dialogOpen('instance_edit')).toBe(true)
  })

  it('the 修改 dialog shows the instance its own settings, saves what changed, then renames', async () => {
    await openSettled(withSettings())
    await openEdit('b')
    expect(fields('.instance_edit', INSTANCE_FIELDS)).toEqual({
      edit_name: 'b',
      settings_remark: '旧备注',
      settings_start_urls: 'https://a.example/',
      settings_proxy: '',
      settings_args: '--x',
    })
    const labels = [...document.querySelectorAll('.instance_edit .el-form-item__label')].map((l) => l.textContent)
    expect(labels).toEqual(['实例名称', '备注', '启动页', '代理', '启动参数', '自动化'])

    await type('.instance_edit', {
      edit_name: 'c',
      settings_remark: '新备注',
      settings_start_urls: ' https://a.example/ \n\nfile:///tmp/s.html\n',
      settings_proxy: ' socks5://127.0.0.1:1080 ',
      settings_args: '--lang=de "--window-name=two words" ',
    })
    await clickIn('.instance_edit', '保存')
    expect(home.fake.calls).toEqual([
      ['LoadInstanceSettings', 'b'],
      [
        'SaveInstanceSettings',
        'b',
        {
          remark: '新备注',
          startUrls: ['https://a.example/', 'file:///tmp/s.html'],
          proxy: 'socks5://127.0.0.1:1080',
          args: '--lang=de "--window-name=two words" ',
          automation: false,
        },
      ],
      ['RenameInstance', 'b', 'c'],
      ['ListInstance'],
    ])
    expect(ElMessage.success.mock.calls).toEqual([['已修改']])
    expect(dialogOpen('instance_edit')).toBe(false)
    expect(names()).toEqual(['a', 'c'])
    expect(remarkLines()).toEqual(['新备注'])
  })

  it.each([
    ['nothing changed', {}, [['LoadInstanceSettings', 'a']]],
    ['only the remark', { settings_remark: '备注' }, [
      ['LoadInstanceSettings', 'a'],
      ['SaveInstanceSettings', 'a', { remark: '备注', startUrls: [], proxy: '', args: '', automation: false }],
      ['ListInstance'],
    ]],
    ['only blanks around the start pages', { settings_start_urls: '\n  \n' }, [['LoadInstanceSettings', 'a']]],
  ])('with %s asks only what is needed', async (what, typed, calls) => {
    await openSettled(withSettings())
    await openEdit('a')
    await type('.instance_edit', typed)
    await clickIn('.instance_edit', '保存')
    expect(home.fake.calls).toEqual(calls)
    expect(dialogOpen('instance_edit')).toBe(false)
  })

  it('keeps the dialog open and the name as it was when the backend refuses the settings', async () => {
    const message = '代理服务器不能包含用户名或密码：浏览器不接受命令行中的凭据'
    await openSettled({ ...withSettings(), SaveInstanceSettings: fail(message) })
    await openEdit('b')
    await type('.instance_edit', { edit_name: 'c', settings_proxy: 'http://u:p@h:1' })
    await expect(editDialog().save()).rejects.toEqual(fail(message))
    expect(home.fake.calls.map((call) => call[0])).toEqual(['LoadInstanceSettings', 'SaveInstanceSettings'])
    expect(ElMessage.warning.mock.calls).toEqual([[message]])
    expect(dialogOpen('instance_edit')).toBe(true)
    expect(names()).toEqual(['a', 'b'])
  })

  it.each([
    [
      'the backend\'s command, an argument holding blanks or quotes quoted',
      ok(['/usr/bin/chromium', '--user-data-dir=/d/w1/b', '--window-name=two words', '--x', 'https://a.example/']),
      '/usr/bin/chromium --user-data-dir=/d/w1/b "--window-name=two words" --x https://a.example/',
      false,
    ],
    ['why a start would be refused', fail('启动参数不能指定配置文件目录: --user-data-dir=/x'), '启动参数不能指定配置文件目录: --user-data-dir=/x', true],
  ])('shows below the fields %s', async (what, answer, shown, refused) => {
    await openSettled({ ...withSettings(), GetInstanceCommand: answer })
    await openEdit('b')
    expect(home.fake.polls).toContainEqual(['GetInstanceCommand', 'b'])
    const command = document.querySelector('.instance_edit .instance_command')
    expect(command.querySelector('.instance_command_label').textContent.trim()).toBe('启动命令：')
    const text = command.querySelector('.instance_command_text')
    expect(text.textContent).toBe(shown)
    expect(text.classList.contains('refused')).toBe(refused)
    // Read-only: nothing there to type into.
    expect(command.querySelector('input, textarea')).toBeNull()
    // A failed read is shown in its place, not as a toast.
    expect(ElMessage.warning).not.toHaveBeenCalled()
    // Once a field changes, the line says it is of the settings saved.
    await type('.instance_edit', { settings_args: '--y' })
    expect(command.querySelector('.instance_command_label').textContent.trim()).toBe('启动命令（按已保存的设置）：')
  })

  it('does not open the 修改 dialog when the settings cannot be read', async () => {
    const message = '读取启动设置失败: decode settings.json'
    await openSettled({ ...withSettings(), LoadInstanceSettings: fail(message) })
    await expect(editDialog().open('b')).rejects.toEqual(fail(message))
    expect(ElMessage.warning.mock.calls).toEqual([[message]])
    expect(dialogOpen('instance_edit')).toBe(false)
  })
})
