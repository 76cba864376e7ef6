import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElMessageBox } from 'element-plus'
import { archiveStem } from '../../src/composables/transfer/useProfileTransfer'
import { deferred, fail, ok } from '../fakeLumoset'
import { answerConfirms, answerPrompt, button, clickIn, home, openSettled, rowButton, table, useHomeView } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

const progressShown = () => document.querySelector('.transfer_progress')
const progressTitle = () => progressShown()?.querySelector('.el-dialog__title')?.textContent
const progressDetail = () => progressShown()?.querySelector('.transfer_detail')?.textContent.trim()

describe('export, import and copy', () => {
  it('exports to the file the save dialog chose, showing the progress until it ends', async () => {
    const exported = deferred()
    await openSettled({ ChooseExportFile: ok('/home/u/a.lumoset-profile'), ExportInstance: () => exported.promise })
    table().vm.$emit('export', 'a')
    await flushPromises()
    expect(home.fake.calls).toEqual([
      ['ChooseExportFile', 'a'],
      ['ExportInstance', 'a', '/home/u/a.lumoset-profile'],
    ])
    expect(progressTitle()).toBe('导出实例 a')

    home.fake.emit('ProfileProgress', { action: 'export', bytesDone: 1536, bytesTotal: 4096, filesDone: 1, filesTotal: 3 })
    // Late events of other work change nothing.
    home.fake.emit('ProfileProgress', { action: 'import', bytesDone: 9, bytesTotal: 9, filesDone: 9, filesTotal: 9 })
    await flushPromises()
    expect(progressDetail()).toBe('1.5 KB / 4 KB，1 / 3 项')
    expect(progressShown().querySelector('.el-progress').getAttribute('aria-valuenow')).toBe('37')

    exported.resolve(ok())
    await flushPromises()
    expect(ElMessage.success.mock.calls).toEqual([['已导出到 /home/u/a.lumoset-profile']])
    expect(progressShown()?.closest('.el-overlay')?.style.display).toBe('none')
  })

  it('does nothing more when the file dialog was closed', async () => {
    await openSettled({ ChooseExportFile: ok(null), ChooseImportFile: ok(null) })
    table().vm.$emit('export', 'a')
    await button('.instance_add', '导入').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['ChooseExportFile', 'a'], ['ChooseImportFile']])
    expect(ElMessageBox.prompt).not.toHaveBeenCalled()
  })

  // The question marks at once a name the backend refuses, the same on every system.
  it('marks in the question a name with a blank or a dot at its end, a control or a reserved character', async () => {
    await openSettled({ ChooseImportFile: ok('/media/backup/办公 .lumoset-profile') })
    answerPrompt('办公')
    await button('.instance_add', '导入').trigger('click')
    await flushPromises()
    const [, , options] = ElMessageBox.prompt.mock.calls[0]
    // Suggested without the blank that would be refused.
    expect(options.inputValue).toBe('办公')
    const refused = [' ', '办公日常办公 ', '\u3000工作', '工作\u3000', 'tab\there', 'a.', 'a\\b', 'a:b', 'a?', 'con', 'LPT1.txt', 'b.partial-7']
    expect(refused.map(options.inputValidator)).toEqual(refused.map(() => '名称不合法'))
    const taken = ['工作 账号', 'a b', 'a.b', '工作\u3000账号', 'console', '.hidden']
    expect(taken.map(options.inputValidator)).toEqual(taken.map(() => true))
  })

  it('imports the chosen archive under the name asked, suggested from its file name, and lists again', async () => {
    await openSettled({ ChooseImportFile: ok('/media/backup/工作 账号.lumoset-profile') })
    answerPrompt('工作')
    await button('.instance_add', '导入').trigger('click')
    await flushPromises()
    const [label, title, options] = ElMessageBox.prompt.mock.calls[0]
    expect([label, title, options.inputValue]).toEqual(['新实例名称', '导入实例', '工作 账号'])
    // A name taken or not valid is refused in the question itself.
    expect(['a', '', '..', 'x/y', 'new'].map(options.inputValidator)).toEqual([
      '实例名称已存在',
      '名称不合法',
      '名称不合法',
      '名称不合法',
      true,
    ])
    expect(home.fake.calls).toEqual([
      ['ChooseImportFile'],
      ['InspectArchive', '/media/backup/工作 账号.lumoset-profile'],
      ['ImportInstance', '/media/backup/工作 账号.lumoset-profile', '工作'],
      ['ListInstance'],
    ])
    // An archive without arguments asks nothing about them.
    expect(ElMessageBox.confirm).not.toHaveBeenCalled()
    expect(ElMessage.success.mock.calls).toEqual([['已导入']])
  })

  describe('an archive that carries arguments for the browser', () => {
    const path = '/home/u/下载/evil.lumoset-profile'
    const args = ['--no-sandbox', '--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED']
    const answers = { ChooseImportFile: ok(path), InspectArchive: ok({ browserType: 'chrome', arguments: args }) }

    it.each([
      ['保留', () => Promise.resolve('confirm'), [['ImportInstanceWithArgs', path, 'evil', args]], '已导入，启动参数已保留'],
      ['不保留', () => Promise.reject('cancel'), [['ImportInstance', path, 'evil']], '已导入，未保留启动参数'],
      ['closing the question', () => Promise.reject('close'), [], null],
    ])('lists them and imports as the user answers: %s', async (what, answer, imported, toast) => {
      await openSettled(answers)
      ElMessageBox.confirm.mockImplementationOnce(answer)
      answerPrompt('evil')
      await button('.instance_add', '导入').trigger('click')
      await flushPromises()
      const [message, title, options] = ElMessageBox.confirm.mock.calls[0]
      expect(title).toBe('存档中的启动参数')
      // Each argument on a line of its own, exactly as the browser would get it.
      expect(message.split('\n')).toEqual([
        '存档中带有启动参数：',
        ...args,
        '启动实例时，这些参数会交给浏览器，有的能让浏览器运行其他程序。只有信任存档的来源时才保留。是否保留？',
      ])
      expect(options).toMatchObject({
        confirmButtonText: '保留',
        cancelButtonText: '不保留',
        distinguishCancelAndClose: true,
        autofocus: false,
      })
      expect(options.dangerouslyUseHTMLString).toBeFalsy()
      expect(home.fake.calls).toEqual([
        ['ChooseImportFile'],
        ['InspectArchive', path],
        ...imported,
        ...(imported.length ? [['ListInstance']] : []),
      ])
      // The name is asked only once the arguments are settled.
      expect(ElMessageBox.prompt).toHaveBeenCalledTimes(imported.length)
      expect(ElMessage.success.mock.calls).toEqual(toast ? [[toast]] : [])
    })

    it('imports nothing when the file is no archive', async () => {
      await openSettled({ ...answers, InspectArchive: fail('不是 Lumoset 的实例存档') })
      await button('.instance_add', '导入').trigger('click')
      await flushPromises()
      expect(ElMessage.warning.mock.calls).toEqual([['不是 Lumoset 的实例存档']])
      expect(home.fake.calls.map(([op]) => op)).toEqual(['ChooseImportFile', 'InspectArchive'])
      expect(ElMessageBox.prompt).not.toHaveBeenCalled()
    })
  })

  it('copies an instance under a name not taken yet, and shows why the backend refused one', async () => {
    await openSettled({ DuplicateInstance: fail('实例正在运行，请先停止') })
    answerPrompt('a 副本')
    table().vm.$emit('duplicate', 'a')
    await flushPromises()
    expect(ElMessageBox.prompt.mock.calls[0][2].inputValue).toBe('a 副本')
    expect(home.fake.calls).toEqual([['DuplicateInstance', 'a', 'a 副本']])
    expect(ElMessage.warning.mock.calls).toEqual([['实例正在运行，请先停止']])
    expect(ElMessage.success).not.toHaveBeenCalled()
  })

  it.each([
    ['export', { ChooseExportFile: ok('/tmp/a.lumoset-profile'), ExportInstance: ok('（已略过 2 个链接）') }, '已导出到 /tmp/a.lumoset-profile（已略过 2 个链接）'],
    ['duplicate', { DuplicateInstance: ok('（已略过 1 个链接）') }, '已复制（已略过 1 个链接）'],
    ['duplicate', { DuplicateInstance: ok(null) }, '已复制'],
  ])('a %s that left links out says how many', async (action, answers, toast) => {
    await openSettled(answers)
    answerPrompt('a 副本')
    table().vm.$emit(action, 'a')
    await flushPromises()
    expect(ElMessage.success.mock.calls).toEqual([[toast]])
  })

  it('cancels the work under way once, and the dialog closes when the backend answers', async () => {
    const imported = deferred()
    await openSettled({ ChooseImportFile: ok('/tmp/b.tar.zst'), ImportInstance: () => imported.promise })
    answerPrompt('b2')
    await button('.instance_add', '导入').trigger('click')
    await flushPromises()
    await clickIn('.transfer_progress', '取消')
    await clickIn('.transfer_progress', '取消')
    expect(home.fake.calls.filter(([op]) => op === 'CancelInstances')).toHaveLength(1)
    expect(progressDetail()).toBe('正在取消……')
    imported.resolve(fail('已取消'))
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([['已取消']])
    expect(home.fake.calls.map(([op]) => op)).not.toContain('ListInstance')
  })

  it.each([
    ['/a/b/c.lumoset-profile', 'c'],
    ['C:\\Users\\u\\x.tar.zst', 'x'],
    ['/a/plain', 'plain'],
    ['/a/two.lumoset-profile.lumoset-profile', 'two.lumoset-profile'],
  ])('suggests %s as %s', (path, stem) => expect(archiveStem(path)).toBe(stem))
})

describe('a profile of a newer browser', () => {
  const newer = ok({ profileVersion: '121.0.1', browserVersion: '120.0.6099.224', newer: true })

  it.each([
    [true, [['ForceStartInstance', 'b']]],
    [false, []],
  ])('asks before the start, which goes ahead, forced, only when confirmed (%s)', async (confirm, calls) => {
    await openSettled({ CheckProfileVersion: newer })
    answerConfirms(confirm)
    await rowButton(1, '启动').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0][0]).toBe(
      '配置文件来自更新版本的浏览器 (121.0.1)，用当前浏览器 (120.0.6099.224) 打开可能丢失数据，仍要启动？',
    )
    expect(home.fake.polls).toContainEqual(['CheckProfileVersion', 'b'])
    expect(home.fake.calls).toEqual(calls)
  })

  it.each([
    ['the same version', ok({ profileVersion: '120.0', browserVersion: '120.0', newer: false })],
    ['a check that failed', fail('读取实例记录失败')],
  ])('starts without a question after %s', async (_, answer) => {
    await openSettled({ CheckProfileVersion: answer })
    await rowButton(1, '启动').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm).not.toHaveBeenCalled()
    expect(home.fake.calls).toEqual([['StartInstance', 'b']])
    expect(ElMessage.warning).not.toHaveBeenCalled()
  })

  it('asks when the start itself refuses the profile as newer, and forces it once confirmed', async () => {
    await openSettled({
      CheckProfileVersion: fail('读取实例记录失败'),
      StartInstance: { code: 1, msg: '配置文件来自更新版本的浏览器', data: { profileVersion: '121.0.1', browserVersion: '120.0' } },
    })
    answerConfirms(true)
    await rowButton(1, '启动').trigger('click')
    await flushPromises()
    expect(ElMessageBox.confirm.mock.calls[0][0]).toBe(
      '配置文件来自更新版本的浏览器 (121.0.1)，用当前浏览器 (120.0) 打开可能丢失数据，仍要启动？',
    )
    expect(home.fake.calls).toEqual([
      ['StartInstance', 'b'],
      ['ForceStartInstance', 'b'],
    ])
    expect(ElMessage.warning).not.toHaveBeenCalled()
  })
})
