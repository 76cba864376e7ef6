import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { ElMessage, ElOption } from 'element-plus'
import { backend, deferred, fail, ok } from '../fakeLumoset'
import { home, names, open, openSettled, pick, rowButton, useHomeView, workspaceSelect } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// w1 with instances created and started at known times, one running with a remark, and the
// order it keeps; w2 keeps the name order.
const timed = () =>
  backend({
    current: 'w1',
    workspaces: {
      w1: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['Alpha', 'beta', 'gamma', '工作一'],
        running: { beta: true },
        instanceSettings: { gamma: { remark: '客服 Shop' } },
        details: {
          Alpha: { created: '2026-01-02T00:00:00Z', lastStarted: '2026-04-01T00:00:00Z' },
          beta: { created: '2026-01-01T00:00:00Z', lastStarted: null },
          gamma: { created: '2026-01-03T00:00:00Z', lastStarted: '2026-05-01T00:00:00Z' },
        },
        sort: 'lastStarted',
      },
      w2: { browserPath: '/usr/bin/firefox', browserType: 'firefox', instances: ['y', 'x'] },
    },
  })

const searchBox = () => home.wrapper.find('.instance_tools .instance_search input')
const sortSelect = () => home.wrapper.findAllComponents({ name: 'ElSelect' }).find((s) => s.classes().includes('instance_sort'))
async function search(text) {
  await searchBox().setValue(text)
  await flushPromises()
}
const statuses = () => home.wrapper.findAll('.instance_table .el-table__body tr').map((tr) => tr.find('.el-tag').text())

describe('the search box', () => {
  it.each([
    { text: 'ALPHA', shows: ['Alpha'], what: 'a name in any case' },
    { text: 'shop', shows: ['gamma'], what: 'a remark' },
    { text: '工作', shows: ['工作一'], what: 'CJK' },
    { text: 'a', shows: ['gamma', 'Alpha', 'beta'], what: 'many, in the sorted order' },
    { text: '', shows: ['gamma', 'Alpha', 'beta', '工作一'], what: 'the empty text: all' },
  ])('shows the rows that match $what ("$text")', async ({ text, shows }) => {
    await openSettled(timed())
    await search('zzz')
    expect(names()).toEqual([])
    await search(text)
    expect(names()).toEqual(shows)
  })

  it('keeps each shown row its own status and controls', async () => {
    await openSettled(timed())
    await search('b')
    expect(names()).toEqual(['beta'])
    expect(statuses()).toEqual(['运行中'])
    await rowButton(0, '启动').trigger('click')
    await flushPromises()
    expect(home.fake.calls).toEqual([['StartInstance', 'beta']])
  })

  it('searches the remarks the backend answers after the listing, and asks nothing itself', async () => {
    await openSettled(timed())
    home.fake.answers.state.workspaces.w1.instanceSettings.beta = { remark: 'Shop 二号' }
    await home.wrapper.vm.instances.list()
    await flushPromises()
    await search('shop')
    expect(names()).toEqual(['gamma', 'beta'])
    expect(home.fake.calls).toEqual([['ListInstance']])
  })

  it('marks the search on the timeline each time, the last time only', async () => {
    await openSettled(timed())
    performance.clearMarks()
    for (const text of ['a', 'al']) {
      await search(text)
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done)))
      await new Promise((done) => setTimeout(done))
    }
    const marks = performance.getEntriesByType('mark').map((m) => m.name)
    expect(marks.filter((m) => m.startsWith('lumoset:search')).sort()).toEqual(['lumoset:search filtered', 'lumoset:search painted'])
  })
})

describe('the sort select', () => {
  const sortOptions = () =>
    sortSelect()
      .findAllComponents(ElOption)
      .map((o) => [o.props('value'), o.props('label')])

  it("offers 名称, 最近启动 and 创建时间, and shows the workspace's own order once read", async () => {
    await open(timed())
    expect(sortOptions()).toEqual([
      ['name', '名称'],
      ['lastStarted', '最近启动'],
      ['created', '创建时间'],
    ])
    expect(sortSelect().props('modelValue')).toBe('lastStarted')
    expect(names()).toEqual(['gamma', 'Alpha', 'beta', '工作一'])
    expect(home.fake.polls).toContainEqual(['GetInstanceSort'])
    expect(home.fake.calls).not.toContainEqual(['SetInstanceSort', expect.anything()])

    await pick(workspaceSelect(), 'w2')
    expect(sortSelect().props('modelValue')).toBe('name')
    expect(names()).toEqual(['y', 'x'])
  })

  it.each([
    { sort: 'created', order: ['gamma', 'Alpha', 'beta', '工作一'] },
    { sort: 'name', order: ['Alpha', 'beta', 'gamma', '工作一'] },
  ])('a pick of "$sort" orders the rows at once and is kept for the workspace', async ({ sort, order }) => {
    await openSettled(timed())
    await pick(sortSelect(), sort)
    expect(home.fake.calls).toEqual([['SetInstanceSort', sort]])
    expect(names()).toEqual(order)
    expect(home.fake.answers.state.workspaces.w1.sort).toBe(sort)
    // Filtered, the rows keep that order.
    await search('a')
    expect(names()).toEqual(order.filter((n) => n !== '工作一'))
  })

  it('keeps the pick when an older read of the kept order comes back after it', async () => {
    await openSettled(timed())
    const read = deferred()
    home.fake.answers.GetInstanceSort = () => read.promise
    await home.wrapper.vm.instances.list()
    await pick(sortSelect(), 'created')
    read.resolve(ok('lastStarted'))
    await flushPromises()
    expect(sortSelect().props('modelValue')).toBe('created')
    expect(names()).toEqual(['gamma', 'Alpha', 'beta', '工作一'])
  })

  it('shows what the backend refuses and keeps the order shown', async () => {
    await openSettled({ ...timed(), SetInstanceSort: fail('排序方式不合法') })
    sortSelect().vm.$emit('update:modelValue', 'created')
    await expect(home.wrapper.vm.sort.change('created')).rejects.toEqual(fail('排序方式不合法'))
    await flushPromises()
    expect(ElMessage.warning.mock.calls).toEqual([['排序方式不合法']])
    expect(sortSelect().props('modelValue')).toBe('created')
  })

  it('keeps the shown order when the read fails, and says nothing', async () => {
    await openSettled({ ...timed(), GetInstanceSort: fail('读取工作空间配置失败') })
    expect(sortSelect().props('modelValue')).toBe('name')
    expect(names()).toEqual(['Alpha', 'beta', 'gamma', '工作一'])
    expect(ElMessage.warning).not.toHaveBeenCalled()
  })
})
