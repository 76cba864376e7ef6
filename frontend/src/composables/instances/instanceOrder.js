// Which instances the table shows, and in which order: those whose name or remark contains the
// searched text, sorted by the choice of the sort select. Every function takes the names in the
// listing's order (ListInstance's, which is the 名称 order) and the details by name (a Map of
// { remark, created, lastStarted }, as ListInstanceDetails answers them), and answers a list;
// none changes what it is given.

// The sort choices: the value the backend keeps, and the label the select shows.
export const SORTS = [
  { value: 'name', label: '名称' },
  { value: 'lastStarted', label: '最近启动' },
  { value: 'created', label: '创建时间' },
]
export const SORT_VALUES = new Set(SORTS.map((s) => s.value))

// The instant a time text names, in milliseconds; null for none and for a text that is no time.
function instant(text) {
  if (typeof text !== 'string' || text === '') return null
  const at = Date.parse(text)
  return Number.isNaN(at) ? null : at
}

// By name: the names themselves. By a time: newest first, the instances without that time last;
// equal times, and those without, keep the name order.
export function sortNames(names, details, sort) {
  if (sort !== 'lastStarted' && sort !== 'created') return names
  const timed = []
  const untimed = []
  for (const name of names) {
    const at = instant(details.get(name)?.[sort])
    if (at === null) untimed.push(name)
    else timed.push({ name, at })
  }
  // Array sort is stable: names of the same time stay in name order.
  timed.sort((a, b) => b.at - a.at)
  const sorted = timed.map((t) => t.name)
  for (const name of untimed) sorted.push(name)
  return sorted
}

// A text as the search compares it: the letters that have a case in lower case, the rest as it
// is. Both what is searched and the searched text go through it, so the case never matters.
export const searchForm = (text) => (text ?? '').toLowerCase()

// What the search compares with, by name: the name and the remark in lower case, made once for
// each listing and each read of the details rather than at every keystroke.
export function searchTexts(names, details) {
  const texts = new Map()
  for (const name of names) {
    texts.set(name, { name: searchForm(name), remark: searchForm(details.get(name)?.remark) })
  }
  return texts
}

// The names whose name or remark contains the text, case-insensitively for the letters that
// have a case; the empty text keeps every name. The text is taken as typed, blanks included:
// names may hold them.
export function filterNames(names, texts, text) {
  if (!text) return names
  const needle = searchForm(text)
  return names.filter((name) => {
    const t = texts.get(name)
    return t !== undefined && (t.name.includes(needle) || t.remark.includes(needle))
  })
}
