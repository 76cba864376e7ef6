import { computed, onUnmounted, reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import {
  CancelInstances,
  DeleteInstances,
  ForceRestartInstances,
  ForceStartInstances,
  PurgeInstance,
  RestartInstances,
  StartInstances,
  StopInstances,
  logWarning,
  onBackendEvent,
} from '../../api/home'
import { Cancelled, NoTrash } from '../../api/messages'
import { answerOf, callBackend, toText } from '../../utils/callBackend'
import { confirmed } from '../../utils/deleteWithPurge'
import { inBackground } from '../../utils/inBackground'
import { askNewer, newerProfilesText, refusedAsNewer } from './newerProfile'

// Each bulk action: the operation, and the verb its texts use.
// A start or restart refused for a newer profile runs again, forced, for the items the user
// agreed to.
export const BULK_ACTIONS = {
  start: { call: StartInstances, force: ForceStartInstances, verb: '启动' },
  stop: { call: StopInstances, verb: '停止' },
  restart: { call: RestartInstances, force: ForceRestartInstances, verb: '重启' },
  delete: { call: DeleteInstances, verb: '删除' },
}

// The failed items an alert lists by name; the rest are counted.
const LISTED = 10

// Starting, stopping, restarting or deleting many instances with one call. One runs at a time;
// while it does, the backend's "InstancesProgress" events count the items done, and the user
// may cancel the items not yet begun. The page stays usable meanwhile: nothing waits for the
// action but the action's own flow. At its end the items that failed are listed with their
// messages (a cancelled item answers that it was cancelled), or a toast says all went well; then
// the status is read again, or after a delete the instances listed again.
//   instances  useInstances()
//   status     useInstanceStatus()
//   sharing    useInstanceSharing(), asked again after a start, stop or restart
export function useBulkActions({ instances, status, sharing }) {
  const bulk = reactive({
    // The action running ('' for none), and its progress.
    action: '',
    done: 0,
    total: 0,
    // Set by 取消 for what the page itself does one by one (deleting for good).
    cancelled: false,
    // What the progress reads: "启动中 12/100".
    progress: computed(() => (bulk.action ? `${BULK_ACTIONS[bulk.action].verb}中 ${bulk.done}/${bulk.total}` : '')),

    // Acts on the names, in their order; a delete asks first, once for all.
    async run(action, names) {
      if (bulk.action || names.length === 0) return
      const { call, verb } = BULK_ACTIONS[action]
      if (action === 'delete') {
        const sure = await confirmed(`确定删除选中的 ${names.length} 个实例？`, '提示', {
          confirmButtonText: '删除',
          cancelButtonText: '取消',
          type: 'warning',
        })
        if (!sure) return
      }
      let results
      bulk.begin(action, names.length)
      try {
        results = itemsOf(names, await callBackend(call, names))
      } finally {
        bulk.end()
      }
      if (action === 'delete') results = await bulk.purgeUntrashed(results)
      else if (BULK_ACTIONS[action].force) results = await bulk.forceNewer(action, results)
      report(verb, results)
      if (action === 'delete') {
        if (results.some((r) => r.code === 200)) await instances.list()
      } else {
        inBackground(status.refresh)
        if (sharing) inBackground(sharing.refresh)
      }
    },

    // The items the trash could not take are deleted for good, one by one, after one question
    // that says so; declined, they are left as they were and not reported.
    async purgeUntrashed(results) {
      const untrashed = results.filter((r) => r.code !== 200 && r.msg === NoTrash)
      if (untrashed.length === 0) return results
      const which = untrashed.length === 1 ? `实例 ${untrashed[0].name}` : `这 ${untrashed.length} 个实例`
      const sure = await confirmed(`回收站不可用，是否永久删除${which}？此操作无法撤销。`, '永久删除', {
        confirmButtonText: '永久删除',
        cancelButtonText: '取消',
        type: 'error',
      })
      if (!sure) return results.filter((r) => !untrashed.includes(r))
      const purged = new Map()
      bulk.begin('delete', untrashed.length)
      try {
        for (const { name } of untrashed) {
          purged.set(name, bulk.cancelled ? { name, code: 1, msg: Cancelled } : { name, ...(await answerOf(PurgeInstance, name)) })
          bulk.done += 1
        }
      } finally {
        bulk.end()
      }
      return results.map((r) => purged.get(r.name) ?? r)
    },

    // The items refused because a newer browser wrote their profiles are started all the same,
    // forced, after one question that lists them; declined, they are left as they were and not
    // reported.
    async forceNewer(action, results) {
      const newer = results.filter(refusedAsNewer)
      if (newer.length === 0) return results
      if (!(await askNewer(newerProfilesText(newer)))) return results.filter((r) => !newer.includes(r))
      const names = newer.map((r) => r.name)
      let forced
      bulk.begin(action, names.length)
      try {
        forced = new Map(itemsOf(names, await callBackend(BULK_ACTIONS[action].force, names)).map((r) => [r.name, r]))
      } finally {
        bulk.end()
      }
      return results.map((r) => forced.get(r.name) ?? r)
    },

    async cancel() {
      if (!bulk.action) return
      bulk.cancelled = true
      await callBackend(CancelInstances)
    },

    begin(action, total) {
      Object.assign(bulk, { action, done: 0, total, cancelled: false })
    },

    end() {
      Object.assign(bulk, { action: '', done: 0, total: 0, cancelled: false })
    },
  })

  // The backend counts the items as they end; events of an action not running are late ones.
  const stopListening = onBackendEvent('InstancesProgress', (progress) => {
    if (!bulk.action || progress?.action !== bulk.action) return
    bulk.done = progress.done
    bulk.total = progress.total
  })
  onUnmounted(stopListening)
  return bulk
}

// The answer of each name, in the order asked; a name the answer leaves out failed without a word.
function itemsOf(names, data) {
  const byName = new Map((Array.isArray(data) ? data : []).map((item) => [item.name, item]))
  return names.map((name) => {
    const item = byName.get(name)
    if (!item) return { name, code: 1, msg: '无应答' }
    const { profileVersion, browserVersion } = item
    return profileVersion === undefined ? { name, code: item.code, msg: item.msg } : { name, code: item.code, msg: item.msg, profileVersion, browserVersion }
  })
}

// All went well: a toast. Otherwise one alert lists the items that failed, each with its
// message, the first ones by name and the rest counted.
function report(verb, results) {
  const failed = results.filter((r) => r.code !== 200)
  if (failed.length === 0) {
    if (results.length > 0) ElMessage.success(`已${verb} ${results.length} 个`)
    return
  }
  logWarning(`${verb}失败: ${toText(failed)}`)
  const lines = [`${failed.length} 个实例未能${verb}：`, ...failed.slice(0, LISTED).map((r) => `${r.name}：${r.msg}`)]
  if (failed.length > LISTED) lines.push(`…… 另有 ${failed.length - LISTED} 个`)
  ElMessageBox.alert(lines.join('\n'), '提示', { customClass: 'bulk_failures' }).catch(() => {})
}
