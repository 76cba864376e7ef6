import { computed, reactive, shallowRef, watch } from 'vue'

// The instances the user ticked in the table, by name. What the bulk actions act on is the
// ticked instances the table shows, in its order: one ticked and then hidden by the search
// stays ticked, and counts again once shown. A name gone from the listing is dropped.
//   shown()   the names the table shows, in its order
//   listed()  every name of the listing
export function useInstanceSelection({ shown, listed }) {
  // Replaced whole at each change: the rows read it, and a new set tells them all at once.
  const picked = shallowRef(new Set())
  // The row clicked last, where a shift-click's range starts.
  let anchor = null

  const chosen = computed(() => {
    const set = picked.value
    return set.size === 0 ? [] : shown().filter((name) => set.has(name))
  })

  const selection = reactive({
    picked,
    chosen,
    // The header box: 'all' when every shown row is ticked, 'some', or 'none'.
    state: computed(() => {
      const count = chosen.value.length
      return count === 0 ? 'none' : count === shown().length ? 'all' : 'some'
    }),

    // A click on a row's box ticks or unticks it; with shift, every shown row from the one
    // clicked last to this one is ticked. Without a last one among those shown, a shift-click
    // is a click.
    toggle(name, range = false) {
      const next = new Set(picked.value)
      const rows = range && anchor !== null ? shown() : null
      const from = rows ? rows.indexOf(anchor) : -1
      const to = rows ? rows.indexOf(name) : -1
      if (from >= 0 && to >= 0) {
        for (let i = Math.min(from, to); i <= Math.max(from, to); i += 1) next.add(rows[i])
      } else if (next.has(name)) {
        next.delete(name)
      } else {
        next.add(name)
      }
      anchor = name
      picked.value = next
    },

    // The header box: ticks every shown row, or, when all are ticked, unticks them. Rows the
    // search hides keep their state.
    toggleShown() {
      const next = new Set(picked.value)
      const all = selection.state === 'all'
      for (const name of shown()) {
        if (all) next.delete(name)
        else next.add(name)
      }
      picked.value = next
    },

    clear() {
      anchor = null
      picked.value = new Set()
    },
  })

  watch(listed, (names) => {
    if (picked.value.size === 0 && anchor === null) return
    const present = new Set(names)
    if (!present.has(anchor)) anchor = null
    const kept = [...picked.value].filter((name) => present.has(name))
    if (kept.length !== picked.value.size) picked.value = new Set(kept)
  })
  return selection
}
