import { reactive } from 'vue'
import { ListInstanceRemarks } from '../api/home'
import { quietCall } from '../utils/callBackend'

// The remark of each instance that has one, shown under its name; read after each listing.
// A failed read changes nothing and shows nothing: the 修改 dialog and the start report it,
// and the next listing reads them again.
export function useInstanceRemarks() {
  const remarks = reactive({
    byName: {},

    // Never fails.
    async refresh() {
      const answer = await quietCall(ListInstanceRemarks)
      if (answer) remarks.byName = answer.data ?? {}
    },
  })
  return remarks
}
