import { describe, expect, it } from 'vitest'
import { filterNames, searchTexts, sortNames } from '../../src/composables/instances/instanceOrder'

describe('search', () => {
  // In the listing's order; remarks in Latin letters of both cases and in CJK.
  const names = ['Alpha', 'beta', 'Gamma 备用', 'delta', '工作一']
  const details = new Map([
    ['Alpha', { remark: 'Shop 账号' }],
    ['beta', { remark: '' }],
    ['delta', { remark: '客服专用' }],
    ['工作一', { remark: 'OPS' }],
  ])

  it.each([
    { text: '', shows: names, what: 'the empty text shows all' },
    { text: 'alp', shows: ['Alpha'], what: 'lower case typed finds an upper-case name' },
    { text: 'BET', shows: ['beta'], what: 'upper case typed finds a lower-case name' },
    { text: 'shop', shows: ['Alpha'], what: 'a remark matches, whatever its case' },
    { text: 'ops', shows: ['工作一'], what: 'a CJK name found by its Latin remark' },
    { text: '工作', shows: ['工作一'], what: 'CJK in a name' },
    { text: '客服', shows: ['delta'], what: 'CJK in a remark' },
    { text: 'a 备', shows: ['Gamma 备用'], what: 'blanks are kept as typed' },
    { text: ' ', shows: ['Alpha', 'Gamma 备用'], what: 'a blank alone is text too' },
    { text: 'ta', shows: ['beta', 'delta'], what: 'every match, in the order given' },
    { text: 'a账', shows: [], what: 'no match across the name and the remark' },
    { text: 'zzz', shows: [], what: 'nothing matches' },
  ])('$what: "$text"', ({ text, shows }) => {
    expect(filterNames(names, searchTexts(names, details), text)).toEqual(shows)
  })

  it('keeps the order of the list it filters', () => {
    const sorted = ['delta', 'beta', 'Alpha']
    expect(filterNames(sorted, searchTexts(names, details), 'a')).toEqual(['delta', 'beta', 'Alpha'])
  })
})

describe('sort', () => {
  // In the listing's (name) order. "e" has no details at all; "f" a time that is no time.
  const names = ['a', 'b', 'c', 'd', 'e', 'f']
  const details = new Map([
    ['a', { created: '2026-01-01T00:00:00Z', lastStarted: null }],
    ['b', { created: '2026-03-01T08:00:00Z', lastStarted: '2026-05-01T10:00:00Z' }],
    ['c', { created: null, lastStarted: '2026-05-01T10:00:00Z' }],
    ['d', { created: '2026-03-01T08:00:00Z', lastStarted: '2026-06-01T09:30:00Z' }],
    ['f', { created: 'yesterday', lastStarted: '' }],
  ])

  it.each([
    { sort: 'name', order: ['a', 'b', 'c', 'd', 'e', 'f'], what: "the listing's order" },
    {
      sort: 'lastStarted',
      order: ['d', 'b', 'c', 'a', 'e', 'f'],
      what: 'newest start first, equal times and the never started in name order, those last',
    },
    {
      sort: 'created',
      order: ['b', 'd', 'a', 'c', 'e', 'f'],
      what: 'newest first, equal times and those without in name order, those last',
    },
    { sort: 'other', order: ['a', 'b', 'c', 'd', 'e', 'f'], what: 'an unknown choice keeps the listing order' },
  ])('$sort: $what', ({ sort, order }) => {
    const given = [...names]
    expect(sortNames(given, details, sort)).toEqual(order)
    expect(given).toEqual(names)
  })

  it('compares instants, not texts: a time with fractions or an offset sorts where it falls', () => {
    const times = new Map([
      ['early', { created: '2026-05-01T10:00:00Z' }],
      ['fraction', { created: '2026-05-01T10:00:00.500Z' }],
      ['offset', { created: '2026-05-01T11:00:01+01:00' }],
    ])
    expect(sortNames(['early', 'fraction', 'offset'], times, 'created')).toEqual(['offset', 'fraction', 'early'])
  })
})
