import { computed, onUnmounted, reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import {
  CancelInstances,
  ChooseExportFile,
  ChooseImportFile,
  DuplicateInstance,
  ExportInstance,
  ImportInstance,
  ImportInstanceWithArgs,
  InspectArchive,
  onBackendEvent,
} from '../../api/home'
import { InvalidName } from '../../api/messages'
import { callBackend } from '../../utils/callBackend'
import { byteSize } from '../../utils/byteSize'
import { inBackground } from '../../utils/inBackground'
import { linksLeftOut } from './linksLeftOut'
import { suggestedName, validInstanceName } from '../instances/instanceName'

// Each piece of work: the verb its texts use.
const VERBS = { export: '导出', import: '导入', duplicate: '复制', download: '取回' }

// The archive's name without what marks it as one: the name an import suggests.
export function archiveStem(path) {
  const file = String(path).split(/[\\/]/).pop()
  return file.replace(/\.lumoset-profile$/, '').replace(/\.tar\.zst$/, '')
}

// Exporting an instance to an archive file, making one of such a file, and copying one: the
// native dialogs choose the files, a question the new name; while the work runs, a dialog shows
// its progress from the backend's "ProfileProgress" events, with 取消. One runs at a time. A start
// of a shared workspace's instance may first bring its profile down from the server: the same
// dialog shows that download once the backend tells of it (a start that downloads nothing shows
// nothing).
//   instances  useInstances(): the names taken, and listed again after an import or a copy
export function useProfileTransfer({ instances }) {
  const transfer = reactive({
    // The work running ('' for none), the instance it is for, and how far it has come.
    action: '',
    name: '',
    bytesDone: 0,
    bytesTotal: 0,
    filesDone: 0,
    filesTotal: 0,
    cancelling: false,
    title: computed(() => (transfer.action ? `${VERBS[transfer.action]}实例 ${transfer.name}` : '')),
    percentage: computed(() => {
      const [done, total] =
        transfer.bytesTotal > 0 ? [transfer.bytesDone, transfer.bytesTotal] : [transfer.filesDone, transfer.filesTotal]
      return total > 0 ? Math.min(100, Math.floor((done * 100) / total)) : 0
    }),
    detail: computed(
      () =>
        `${byteSize(transfer.bytesDone)} / ${byteSize(transfer.bytesTotal)}，${transfer.filesDone} / ${transfer.filesTotal} 项`,
    ),

    async exportInstance(name) {
      if (transfer.action) return
      const path = await callBackend(ChooseExportFile, name)
      if (!path) return
      const leftOut = await transfer.run('export', name, () => callBackend(ExportInstance, name, path))
      ElMessage.success(`已导出到 ${path}${linksLeftOut(leftOut)}`)
    },

    async duplicate(name) {
      if (transfer.action) return
      const copy = await askName('复制实例', `实例 ${name} 的副本名称`, suggestedName(`${name} 副本`, taken()))
      if (copy == null) return
      const leftOut = await transfer.run('duplicate', name, () => callBackend(DuplicateInstance, name, copy))
      ElMessage.success(`已复制${linksLeftOut(leftOut)}`)
      inBackground(instances.list)
    },

    // An archive's options for the browser's process are shown first and kept only when the
    // user says so: the backend keeps exactly those shown, or imports nothing.
    async importArchive() {
      if (transfer.action) return
      const path = await callBackend(ChooseImportFile)
      if (!path) return
      const args = (await callBackend(InspectArchive, path))?.arguments ?? []
      const keep = args.length > 0 ? await askKeepArgs(args) : false
      if (keep == null) return
      const name = await askName('导入实例', '新实例名称', suggestedName(archiveStem(path), taken()))
      if (name == null) return
      await transfer.run('import', name, () =>
        keep ? callBackend(ImportInstanceWithArgs, path, name, args) : callBackend(ImportInstance, path, name),
      )
      ElMessage.success(args.length === 0 ? '已导入' : keep ? '已导入，启动参数已保留' : '已导入，未保留启动参数')
      inBackground(instances.list)
    },

    // The work under way stops; the backend leaves nothing of it behind.
    async cancel() {
      if (!transfer.action || transfer.cancelling) return
      transfer.cancelling = true
      await callBackend(CancelInstances)
    },

    // Runs a piece of work that the backend may turn into the given one ('download' for a
    // start): its progress is shown from its first event on, until the work ends.
    async follow(action, name, work) {
      if (transfer.action) return work()
      expected = { action, name }
      try {
        return await work()
      } finally {
        if (expected?.name === name) expected = null
        if (transfer.action === action && transfer.name === name) {
          Object.assign(transfer, { action: '', name: '', cancelling: false })
        }
      }
    },

    async run(action, name, work) {
      Object.assign(transfer, { action, name, bytesDone: 0, bytesTotal: 0, filesDone: 0, filesTotal: 0 })
      try {
        return await work()
      } finally {
        Object.assign(transfer, { action: '', name: '', cancelling: false })
      }
    },
  })

  const taken = () => new Set(instances.names)
  // The work follow() runs, until its first event shows it.
  let expected = null

  // The name of a new instance: null when the user closed the question.
  function askName(title, label, suggested) {
    return ElMessageBox.prompt(label, title, {
      inputValue: suggested,
      confirmButtonText: '确定',
      cancelButtonText: '取消',
      inputValidator: (value) => {
        const name = value ?? ''
        if (!validInstanceName(name)) return InvalidName
        if (taken().has(name)) return '实例名称已存在'
        return true
      },
    }).then(
      ({ value }) => value,
      () => null,
    )
  }

  // Whether the archive's arguments are kept: true to keep, false to import without them, null
  // when the question was closed (nothing is imported).
  function askKeepArgs(args) {
    const message = [
      '存档中带有启动参数：',
      ...args,
      '启动实例时，这些参数会交给浏览器，有的能让浏览器运行其他程序。只有信任存档的来源时才保留。是否保留？',
    ].join('\n')
    return ElMessageBox.confirm(message, '存档中的启动参数', {
      confirmButtonText: '保留',
      cancelButtonText: '不保留',
      distinguishCancelAndClose: true,
      // Enter keeps nothing by accident: no button has the focus.
      autofocus: false,
      type: 'warning',
      customClass: 'archive_args',
    }).then(
      () => true,
      (action) => (action === 'cancel' ? false : null),
    )
  }

  // Events of work not running are late ones.
  const stopListening = onBackendEvent('ProfileProgress', (progress) => {
    if (!transfer.action && expected && progress?.action === expected.action) {
      Object.assign(transfer, { ...expected, bytesDone: 0, bytesTotal: 0, filesDone: 0, filesTotal: 0 })
      expected = null
    }
    if (!transfer.action || progress?.action !== transfer.action) return
    for (const key of ['bytesDone', 'bytesTotal', 'filesDone', 'filesTotal']) transfer[key] = Number(progress[key]) || 0
  })
  onUnmounted(stopListening)
  return transfer
}
