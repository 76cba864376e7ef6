import { reactive } from 'vue'
import { GetInstanceSort, SetInstanceSort } from '../../api/home'
import { callBackend, quietCall } from '../../utils/callBackend'
import { SORT_VALUES } from './instanceOrder'

// The order the table shows the instances in ("name", "lastStarted" or "created"), which the
// backend keeps for each workspace: read after each listing, saved when the user picks another.
// A read that fails, or that was asked before the user's last pick, changes nothing.
export function useInstanceSort() {
  let asked = 0
  let picks = 0
  const sort = reactive({
    by: 'name',

    // Never fails.
    async refresh() {
      const read = ++asked
      const picked = picks
      const answer = await quietCall(GetInstanceSort)
      if (!answer || read !== asked || picked !== picks) return
      sort.by = SORT_VALUES.has(answer.data) ? answer.data : 'name'
    },

    // The table follows the pick at once; a refused one stays shown until the next listing
    // reads what the backend kept.
    async change(by) {
      picks += 1
      sort.by = by
      await callBackend(SetInstanceSort, by)
    },
  })
  return sort
}
