import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h, ref } from 'vue'
import { useRowWindow } from '../../src/utils/useRowWindow'

// A table drawn as the library draws its body: rows `tr.el-table__row` in a wrapper that takes
// the space of the rows not made. Rows named "tall…" are drawn 57 px high, the others 40.
const list = ref([])
let top = 0
let wrapper
// The slice of rows the table was last given.
let given

const Table = {
  setup() {
    const body = ref(null)
    const { view, shown, refresh } = useRowWindow({
      rows: () => list.value,
      keyOf: (row) => row,
      kindOf: (row) => (row.startsWith('tall') ? 'tall' : 'plain'),
      body: () => body.value,
    })
    given = shown
    return () =>
      h('div', { ref: body, class: 'body', 'data-before': view.before, 'data-after': view.after }, [
        h('table', [h('tbody', shown.value.map((row) => h('tr', { key: row, class: 'el-table__row', 'data-row': row })))]),
        h('button', { onClick: refresh }),
      ])
  },
}

// happy-dom lays nothing out: each row tells its own height and the body where the window has it.
beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function () {
    const row = this.dataset?.row
    const height = row === undefined ? 0 : row.startsWith('tall') ? 57 : 40
    return { top: this.classList.contains('body') ? top : 0, height, bottom: 0, left: 0, right: 0, width: 0 }
  })
})

const made = () => wrapper.findAll('tr').map((tr) => tr.attributes('data-row'))
const space = () => ({
  before: Number(wrapper.find('.body').attributes('data-before')),
  after: Number(wrapper.find('.body').attributes('data-after')),
})
async function scrollTo(y) {
  top = -y
  window.dispatchEvent(new Event('scroll'))
  await flushPromises()
}
const names = (count, prefix = 'r') => Array.from({ length: count }, (_, i) => `${prefix}${String(i).padStart(5, '0')}`)

afterEach(() => {
  wrapper?.unmount()
  top = 0
})

describe('useRowWindow', () => {
  it('makes every row of a short list and no space around it', async () => {
    list.value = names(3)
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    expect(made()).toEqual(names(3))
    expect(space()).toEqual({ before: 0, after: 0 })
  })

  it('makes the rows in view and a margin, in order, the rest standing as space of their height', async () => {
    list.value = names(10000)
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    const first = made()
    expect(first[0]).toBe('r00000')
    expect(first.length * 40).toBeGreaterThanOrEqual(window.innerHeight)
    expect(first.length).toBeLessThan(100)
    expect(space()).toEqual({ before: 0, after: (10000 - first.length) * 40 })

    for (const y of [200000, 399000, 1000, 250000]) {
      await scrollTo(y)
      const rows = made()
      const start = list.value.indexOf(rows[0])
      expect(rows).toEqual(list.value.slice(start, start + rows.length))
      expect(start % 2).toBe(0)
      expect(start * 40).toBeLessThanOrEqual(y)
      expect((start + rows.length) * 40).toBeGreaterThanOrEqual(Math.min(400000, y + window.innerHeight))
      expect(space()).toEqual({ before: start * 40, after: (10000 - start - rows.length) * 40 })
    }
  })

  it('counts rows drawn taller at their height once drawn, and rows of their kind so before', async () => {
    // Every third row is tall: the space below counts the rows not made at the heights seen.
    list.value = names(3000).map((name, i) => (i % 3 === 0 ? `tall${name}` : name))
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    const height = (i) => (i % 3 === 0 ? 57 : 40)
    const total = list.value.reduce((sum, _, i) => sum + height(i), 0)
    const rows = made()
    const drawn = rows.reduce((sum, _, i) => sum + height(i), 0)
    expect(space()).toEqual({ before: 0, after: total - drawn })

    await scrollTo(60000)
    const start = list.value.indexOf(made()[0])
    const before = list.value.slice(0, start).reduce((sum, _, i) => sum + height(i), 0)
    expect(space().before).toBe(before)
    expect(before).toBeLessThanOrEqual(60000)
  })

  it.each([
    ['the first list', 0, 0, 'r00000'],
    ['a shorter list while scrolled down', 10000, 200000, 'r00000'],
  ])('places %s before drawing it: no other part of it, and no empty table, is ever drawn', async (_, count, y, first) => {
    list.value = names(count)
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    await scrollTo(y)
    top = 0
    const drawn = []
    const observer = new MutationObserver(() => drawn.push(made()))
    observer.observe(wrapper.element, { childList: true, subtree: true })
    list.value = names(100)
    await flushPromises()
    observer.disconnect()
    expect(made()[0]).toBe(first)
    expect(drawn.length).toBeGreaterThan(0)
    for (const rows of drawn) expect(rows[0]).toBe(first)
  })

  it.each([
    { what: 'rows past the view gone', change: (rows) => rows.slice(0, 5000), same: true },
    { what: 'the same rows in a new list', change: (rows) => [...rows], same: true },
    { what: 'a row in view gone', change: (rows) => rows.slice(1), same: false },
    { what: 'a row put before them', change: (rows) => ['r-new', ...rows], same: false },
  ])('gives the table its last slice again only when the rows made stay: $what', async ({ change, same }) => {
    list.value = names(10000)
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    const before = given.value
    list.value = change(list.value)
    await flushPromises()
    expect(given.value === before).toBe(same)
    expect(made()).toEqual(list.value.slice(0, before.length))
  })

  it('never leaves the table empty, even scrolled past its end', async () => {
    list.value = names(1000)
    wrapper = mount(Table, { attachTo: document.body })
    await flushPromises()
    await scrollTo(10 ** 7)
    expect(made().at(-1)).toBe('r00999')
    list.value = []
    await flushPromises()
    expect(made()).toEqual([])
    expect(space()).toEqual({ before: 0, after: 0 })
  })
})
