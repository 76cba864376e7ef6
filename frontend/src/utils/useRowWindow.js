import { computed, nextTick, onMounted, onUnmounted, reactive, toRaw, watch } from 'vue'
import { rowOffsets, rowRange } from './rowWindow'

// Makes only the rows of a table that are in the window's view, with `margin` pixels of rows
// above and below, the rest standing as empty space of their height (`before` and `after`,
// in pixels, to be set as padding around the rows). The window itself scrolls.
//   rows()      the table's whole list
//   keyOf(row)  what a row is known by (its height is kept under it)
//   kindOf(row) rows of one kind are drawn equally high: a row not drawn yet counts as high as
//               the last one drawn of its kind, or `guess` pixels before any was
//   body()      the element the rows and the space around them are in
export function useRowWindow({ rows, keyOf, kindOf, body, guess = 40, margin = 240, step = 8 }) {
  const heights = new Map()
  const typical = new Map()
  const view = reactive({ start: 0, end: 0, before: 0, after: 0 })
  let offsets = null

  function heightOf(row) {
    return heights.get(keyOf(row)) ?? typical.get(kindOf(row)) ?? guess
  }

  function place() {
    const list = toRaw(rows())
    offsets ??= rowOffsets(list.length, (i) => heightOf(list[i]))
    const element = body()
    const top = element ? -element.getBoundingClientRect().top : 0
    const { start, end } = rowRange(offsets, top, top + window.innerHeight, margin, step)
    const before = offsets[start]
    const after = offsets[list.length] - offsets[end]
    if (view.start !== start) view.start = start
    if (view.end !== end) view.end = end
    if (view.before !== before) view.before = before
    if (view.after !== after) view.after = after
  }

  // After the rows are drawn: the height of each row made is kept; when one differs from what
  // was counted for it, the space around the rows is counted again.
  function measure() {
    const element = body()
    if (!element) return
    const list = toRaw(rows())
    const made = element.querySelectorAll('tr.el-table__row')
    let changed = false
    made.forEach((tr, k) => {
      const row = list[view.start + k]
      if (row === undefined) return
      const height = tr.getBoundingClientRect().height
      if (!(height > 0)) return
      typical.set(kindOf(row), height)
      if (heights.get(keyOf(row)) !== height) {
        heights.set(keyOf(row), height)
        changed = true
      }
    })
    if (changed) recount()
  }

  function recount() {
    offsets = null
    place()
  }

  // The list, or what the rows' heights depend on, changed: counted again now, and measured
  // once drawn.
  function refresh() {
    recount()
    nextTick(measure)
  }

  // A new list is placed before it is drawn, so no other slice of it is ever drawn first.
  watch(rows, refresh)
  // The same rows are the same slice: a new list that leaves the rows made as they were (a
  // search that keeps what is in view) draws nothing again.
  const shown = computed((previous) => {
    const next = rows().slice(view.start, view.end)
    return previous !== undefined && sameRows(previous, next) ? previous : next
  })
  watch(shown, () => nextTick(measure), { flush: 'post' })

  const onScroll = () => place()
  onMounted(() => {
    window.addEventListener('scroll', onScroll, { passive: true })
    window.addEventListener('resize', onScroll, { passive: true })
    refresh()
  })
  onUnmounted(() => {
    window.removeEventListener('scroll', onScroll)
    window.removeEventListener('resize', onScroll)
  })

  return { view, shown, refresh }
}

function sameRows(a, b) {
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false
  return true
}
