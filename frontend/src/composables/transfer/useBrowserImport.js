import { computed, onUnmounted, reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import { CancelInstances, ImportProfile, ListImportableProfiles, ListInstance, logWarning, onBackendEvent } from '../../api/home'
import { Cancelled } from '../../api/messages'
import { answerOf, callBackend, quietCall, toText } from '../../utils/callBackend'
import { byteSize } from '../../utils/byteSize'
import { suggestedName, validInstanceName } from '../instances/instanceName'
import { linksLeftOut } from './linksLeftOut'

// The failed items an alert lists by name; the rest are counted.
const LISTED = 10

// 从浏览器导入: the profiles of the browsers on this machine (ListImportableProfiles), each to be
// chosen or not (not one its browser holds, nor one of another browser type than the
// workspace's, which the backend would refuse), and the name of the instance each chosen one
// becomes, its profile's name made valid and unique at first. The chosen ones are imported one
// after another with one progress over all their bytes; a cancel then cancels the one under way
// and those not yet begun. At the end the failures are listed with their messages, or a toast
// says all went well.
//   browserType()  the workspace's browser type; '' while unknown, when every type may be chosen
//   close()        the dialog closes
//   imported()     told once one was imported, when the instances are to be listed again
export function useBrowserImport({ browserType, close, imported }) {
  const dialog = reactive({
    loading: false,
    // The profiles found, each with chosen and instance (the name of the instance it becomes)
    // added.
    rows: [],
    importing: false,
    cancelled: false,
    // Bytes of the profiles already imported (or passed over), and of the one under way.
    bytesBefore: 0,
    bytesCurrent: 0,
    bytesTotal: 0,

    chosenRows: computed(() => dialog.rows.filter((row) => row.chosen && !dialog.otherType(row))),
    percentage: computed(() =>
      dialog.bytesTotal > 0
        ? Math.min(100, Math.floor(((dialog.bytesBefore + dialog.bytesCurrent) * 100) / dialog.bytesTotal))
        : 0,
    ),
    progressText: computed(() => `${byteSize(dialog.bytesBefore + dialog.bytesCurrent)} / ${byteSize(dialog.bytesTotal)}`),

    // A profile of another browser type than the workspace's cannot become one of its instances.
    otherType(row) {
      return browserType() !== '' && row.type !== browserType()
    },

    // The profiles and the workspace's instance names, read each time the dialog opens.
    async load() {
      dialog.loading = true
      dialog.rows = []
      try {
        const [profiles, instances] = await Promise.all([callBackend(ListImportableProfiles), quietCall(ListInstance)])
        const taken = new Set(instances?.data ?? [])
        dialog.rows = (profiles ?? []).map((profile) => {
          const name = suggestedName(profile.name, taken)
          taken.add(name)
          return { ...profile, chosen: false, instance: name }
        })
      } finally {
        dialog.loading = false
      }
    },

    async importChosen() {
      if (dialog.importing) return
      const rows = dialog.chosenRows
      const refused = refusal(rows)
      if (refused) {
        ElMessageBox.alert(refused, '提示').catch(() => {})
        return
      }
      Object.assign(dialog, {
        importing: true,
        cancelled: false,
        bytesBefore: 0,
        bytesCurrent: 0,
        bytesTotal: rows.reduce((sum, row) => sum + row.size, 0),
      })
      const results = []
      try {
        for (const row of rows) {
          const name = row.instance.trim()
          const answer = dialog.cancelled ? { code: 1, msg: Cancelled } : await answerOf(ImportProfile, row.path, name)
          results.push({ row, name, ...answer })
          dialog.bytesBefore += row.size
          dialog.bytesCurrent = 0
        }
      } finally {
        dialog.importing = false
      }
      const done = results.filter((r) => r.code === 200)
      for (const { row } of done) row.chosen = false
      if (done.length > 0) imported()
      report(results)
    },

    // While importing, cancels the one under way and those not begun; else closes.
    async cancel() {
      if (!dialog.importing) {
        close()
        return
      }
      dialog.cancelled = true
      await callBackend(CancelInstances)
    },
  })

  // All went well: a toast, and the dialog closes. Otherwise one alert lists the profiles that
  // failed, each with the backend's message; the dialog stays open with those still chosen.
  function report(results) {
    const failed = results.filter((r) => r.code !== 200)
    if (failed.length === 0) {
      // A profile that held links was copied without them: each such one named with its count.
      const leftOut = results.filter((r) => linksLeftOut(r.data)).map((r) => `${r.name}${r.data}`)
      ElMessage.success(`已导入 ${results.length} 个${leftOut.length ? `：${leftOut.join('，')}` : ''}`)
      close()
      return
    }
    logWarning(`导入失败: ${toText(failed.map(({ row, name, msg }) => ({ path: row.path, name, msg })))}`)
    const lines = [
      `${failed.length} 个配置文件未能导入：`,
      ...failed.slice(0, LISTED).map((r) => `${r.row.browser} ${r.row.name} → ${r.name}：${r.msg}`),
    ]
    if (failed.length > LISTED) lines.push(`…… 另有 ${failed.length - LISTED} 个`)
    ElMessageBox.alert(lines.join('\n'), '提示', { customClass: 'bulk_failures' }).catch(() => {})
  }

  // The copy under way tells how far it has come; events of other work are not ours.
  const stopListening = onBackendEvent('ProfileProgress', (progress) => {
    if (!dialog.importing || progress?.action !== 'import') return
    dialog.bytesCurrent = Number(progress.bytesDone) || 0
  })
  onUnmounted(stopListening)
  return dialog
}

// What stops the chosen ones from being imported, or '' when nothing does.
function refusal(rows) {
  if (rows.length === 0) return '请选择要导入的配置文件'
  const names = new Set()
  for (const row of rows) {
    const name = row.instance.trim()
    if (!validInstanceName(name)) return `实例名称不合法：${row.instance}`
    if (names.has(name)) return `实例名称重复：${name}`
    names.add(name)
  }
  return ''
}
