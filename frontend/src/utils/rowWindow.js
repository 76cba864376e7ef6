// Which rows of a long table are made: the rows in view and a margin around them. The rows
// above and below stand as empty space of their height, so the page scrolls as if every row
// were there. A row's height is the one it had when last drawn, or an estimate until then.

// offsets[i] is the top of row i from the top of the first row; offsets[n] the whole height.
export function rowOffsets(count, heightOf) {
  const offsets = new Float64Array(count + 1)
  for (let i = 0; i < count; i += 1) offsets[i + 1] = offsets[i] + heightOf(i)
  return offsets
}

// The first row whose bottom lies below y (count when none).
function firstBelow(offsets, y) {
  let lo = 0
  let hi = offsets.length - 1
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (offsets[mid + 1] > y) hi = mid
    else lo = mid + 1
  }
  return lo
}

// The rows [start, end) to make so that every row between top and bottom (in the rows' own
// coordinates) and `margin` beyond is made. Both ends move in whole steps, so scrolling makes
// new rows once every `step` rows rather than at every pixel; an even step keeps the
// alternating row colours on the same rows.
export function rowRange(offsets, top, bottom, margin, step) {
  const count = offsets.length - 1
  if (count === 0 || bottom < top) return { start: 0, end: 0 }
  const first = firstBelow(offsets, Math.max(0, top - margin))
  const last = firstBelow(offsets, Math.max(0, bottom + margin))
  const end = Math.min(count, (Math.floor(last / step) + 1) * step)
  // Scrolled past the last row, the last step of rows is still made: a table never goes empty.
  const start = Math.min(Math.floor(first / step) * step, (Math.ceil(end / step) - 1) * step)
  return { start, end }
}
