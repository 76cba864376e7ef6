// Marks on the page's performance timeline, each name once, all under "lumoset:". They show
// where the page's start-up time goes (the benchmarks read them through WebDriver); a mark
// costs a few microseconds and changes nothing the page does.
export function markOnce(name) {
  const mark = `lumoset:${name}`
  if (performance.getEntriesByName(mark, 'mark').length === 0) performance.mark(mark)
}

// Marked once the frame that shows what was just rendered has been painted: the task after
// the next animation frame runs after that frame's paint.
export function markPainted(name) {
  requestAnimationFrame(() => setTimeout(() => markOnce(name)))
}
