import { describe, expect, it } from 'vitest'
import { rowOffsets, rowRange } from '../../src/utils/rowWindow'

const even = (count, height) => rowOffsets(count, () => height)

describe('rowOffsets', () => {
  it('adds each row to the ones above it', () => {
    const heights = [40, 57, 40]
    expect(Array.from(rowOffsets(3, (i) => heights[i]))).toEqual([0, 40, 97, 137])
    expect(Array.from(rowOffsets(0, () => 40))).toEqual([0])
  })
})

describe('rowRange', () => {
  // 40 px rows; the view's top and bottom in the rows' own coordinates.
  const cases = [
    // name, count, top, bottom, margin, step, expected
    ['no rows', 0, 0, 500, 100, 8, { start: 0, end: 0 }],
    ['fewer rows than the view holds', 3, -250, 250, 100, 8, { start: 0, end: 3 }],
    ['the table below the view still makes its first rows', 1000, -2000, -1500, 100, 8, { start: 0, end: 8 }],
    ['at the top: the rows in view and the margin below', 1000, 0, 400, 100, 8, { start: 0, end: 16 }],
    ['a row cut at the bottom edge is made', 1000, 0, 401, 0, 2, { start: 0, end: 12 }],
    ['scrolled: the margin above, rounded down to a step', 1000, 4000, 4400, 100, 8, { start: 96, end: 120 }],
    ['a row cut at the top edge is made', 1000, 4039, 4400, 0, 1, { start: 100, end: 111 }],
    ['at the bottom the last row ends the range', 1000, 39600, 40000, 100, 8, { start: 984, end: 1000 }],
    ['scrolled past the end the last step stays made', 1000, 60000, 60400, 100, 8, { start: 992, end: 1000 }],
    ['a count that is not a whole step keeps its last rows', 1003, 60000, 60400, 100, 8, { start: 1000, end: 1003 }],
  ]
  it.each(cases)('%s', (_, count, top, bottom, margin, step, expected) => {
    expect(rowRange(even(count, 40), top, bottom, margin, step)).toEqual(expected)
  })

  it('starts every range on an even row when the step is even, for the alternating colours', () => {
    const offsets = even(10000, 40)
    for (let top = 0; top < 400000; top += 1237) {
      const { start, end } = rowRange(offsets, top, top + 500, 300, 8)
      expect(start % 2).toBe(0)
      expect(start * 40).toBeLessThanOrEqual(Math.max(0, top - 300))
      expect(Math.min(end * 40, 400000)).toBeGreaterThanOrEqual(Math.min(top + 800, 400000))
    }
  })

  it('follows rows of different heights', () => {
    const heights = Array.from({ length: 100 }, (_, i) => (i % 3 === 0 ? 57 : 40))
    const offsets = rowOffsets(100, (i) => heights[i])
    const { start, end } = rowRange(offsets, 1000, 1300, 0, 1)
    expect(offsets[start]).toBeLessThanOrEqual(1000)
    expect(offsets[start + 1]).toBeGreaterThan(1000)
    expect(offsets[end - 1]).toBeLessThanOrEqual(1300)
    expect(offsets[end]).toBeGreaterThan(1300)
  })
})
