// Marks on the page's performance timeline, all under "lumoset:". They show where the page's
// start-up time goes, and how long a search takes to be drawn (the benchmarks read them through
// WebDriver); a mark costs a few microseconds and changes nothing the page does.
export function markOnce(name) {
  const mark = `lumoset:${name}`
  if (performance.getEntriesByName(mark, 'mark').length === 0) performance.mark(mark)
}

// Marked once the frame that shows what was just rendered has been painted: the task after
// the next animation frame runs after that frame's paint.
export function markPainted(name) {
  requestAnimationFrame(() => setTimeout(() => markOnce(name)))
}

// For what happens again and again (a search typed): the mark of the last time only, so the
// timeline does not grow with use.
export function markLatest(name) {
  const mark = `lumoset:${name}`
  performance.clearMarks(mark)
  performance.mark(mark)
}

export function markPaintedLatest(name) {
  requestAnimationFrame(() => setTimeout(() => markLatest(name)))
}
