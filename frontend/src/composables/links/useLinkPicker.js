import { computed, reactive } from 'vue'
import { ClosePicker, ForceOpenPicked, GetLink, ListPickInstances, OpenPicked, OpenWithoutProfile } from '../../api/picker'
import { callBackend } from '../../utils/callBackend'
import { inBackground } from '../../utils/inBackground'
import { DECLINED, callAsking } from '../instances/newerProfile'
import { searchForm } from '../instances/instanceOrder'

// The link picker's state and calls: the link, every workspace's instances in the order the
// backend offers them (running first, then the most recently started), the search over them,
// the highlighted row, and opening the link in the one chosen. After an open the backend
// answers, it closes the window itself; a refused one leaves the picker as it was.
export function useLinkPicker() {
  const picker = reactive({
    url: '',
    // null until the listing is answered, so that "no instance yet" is never shown early.
    entries: null,
    query: '',
    // Index of the highlighted row among the shown ones.
    highlighted: 0,
    remember: false,
    // True from a click or Enter until the backend refuses; after an answered open the
    // window closes, and nothing is opened twice meanwhile.
    opening: false,
    // The rows shown: those whose name, remark or workspace contains the searched text.
    shown: computed(() => {
      if (!picker.query) return picker.entries ?? []
      const needle = searchForm(picker.query)
      return searched.value.filter(({ texts }) => texts.some((t) => t.includes(needle))).map(({ entry }) => entry)
    }),
  })

  // What the search compares with, made once per listing: name, remark and workspace.
  const searched = computed(() =>
    (picker.entries ?? []).map((entry) => ({
      entry,
      texts: [searchForm(entry.name), searchForm(entry.remark), searchForm(entry.workspace)],
    })),
  )

  // The link and the instances, asked together; a failure of either was shown by callBackend.
  function load() {
    inBackground(async () => {
      picker.url = (await callBackend(GetLink))?.url ?? ''
    })
    inBackground(async () => {
      picker.entries = (await callBackend(ListPickInstances)) ?? []
    })
  }

  // A new search highlights its first row again.
  function search(text) {
    picker.query = text
    picker.highlighted = 0
  }

  // Up and Down stop at the first and the last row.
  function move(step) {
    const last = picker.shown.length - 1
    picker.highlighted = Math.max(0, Math.min(last, picker.highlighted + step))
  }

  // Opens the link in the entry; settles once the backend answered, whatever it answered. A
  // profile that a newer browser wrote is opened only after the user agreed to the question;
  // declined, the picker stays for another choice.
  async function open(entry) {
    if (!entry || picker.opening) return
    picker.opening = true
    try {
      const opened = await callAsking(OpenPicked, ForceOpenPicked, entry.workspace, entry.name, picker.remember)
      if (opened === DECLINED) picker.opening = false
    } catch {
      // Shown by callBackend; the picker stays for another choice.
      picker.opening = false
    }
  }

  const openHighlighted = () => open(picker.shown[picker.highlighted])

  async function openWithoutProfile() {
    if (picker.opening) return
    picker.opening = true
    try {
      await callBackend(OpenWithoutProfile)
    } catch {
      picker.opening = false
    }
  }

  const close = () => inBackground(() => callBackend(ClosePicker))

  return Object.assign(picker, {
    load,
    search,
    move,
    open,
    openHighlighted,
    openWithoutProfile,
    close,
  })
}
