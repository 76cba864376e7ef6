import { markRaw, reactive } from 'vue'
import { ListInstanceDetails } from '../../api/home'
import { quietCall } from '../../utils/callBackend'

// What the page knows of each instance beyond its name: its remark (shown under the name, and
// searched), when it was created and when it was last started (the table's sort); read after
// each listing. A failed read changes nothing and shows nothing: the 修改 dialog and the start
// report it, and the next listing reads them again. Only the last read asked for counts: an
// earlier one that comes back later (another workspace's) is dropped.
export function useInstanceDetails() {
  let asked = 0
  const details = reactive({
    // By instance name: { remark, created, lastStarted }, replaced whole by each read. Kept out
    // of Vue's reach, so ten thousand of them cost no reactive wrappers.
    byName: markRaw(new Map()),

    // Never fails.
    async refresh() {
      const read = ++asked
      const answer = await quietCall(ListInstanceDetails)
      if (!answer || read !== asked) return
      const byName = new Map()
      for (const entry of answer.data ?? []) {
        byName.set(entry.name, { remark: entry.remark ?? '', created: entry.created, lastStarted: entry.lastStarted })
      }
      details.byName = markRaw(byName)
    },

    // The workspace is gone.
    clear() {
      asked += 1
      details.byName = markRaw(new Map())
    },
  })
  return details
}
