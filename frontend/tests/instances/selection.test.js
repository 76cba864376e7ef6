import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { backend, deferred, ok } from '../fakeLumoset'
import { answerConfirms, home, names, openSettled, pick, rowButton, useHomeView, workspaceSelect } from '../homeView'

vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
useHomeView()

// Six instances; the search "a" shows four of them.
const six = () =>
  backend({
    current: 'w1',
    workspaces: {
      w1: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a1', 'b1', 'a2', 'b2', 'a3', 'a4'] },
      w2: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['a1', 'c'] },
    },
  })

const rowBox = (name) =>
  home.wrapper
    .findAll('.instance_table .el-table__body tr')
    .find((tr) => tr.find('.instance_name').text() === name)
    .find('input[type=checkbox]')
const headerBox = () => home.wrapper.find('.instance_table th input[type=checkbox]')
// The rows ticked as the boxes show them, both the input and the drawn box.
const ticked = () =>
  home.wrapper
    .findAll('.instance_table .el-table__body tr')
    .filter((tr) => {
      const input = tr.find('input[type=checkbox]').element.checked
      const drawn = tr.find('.el-checkbox__input').classes('is-checked')
      expect(drawn).toBe(input)
      return input
    })
    .map((tr) => tr.find('.instance_name').text())
const header = () => {
  const box = home.wrapper.find('.instance_table th .el-checkbox__input')
  return box.classes('is-indeterminate') ? 'some' : box.classes('is-checked') ? 'all' : 'none'
}
const bar = () => home.wrapper.find('.instance_tools .instance_bulk')
async function click(box, shiftKey = false) {
  await box.trigger('click', { shiftKey })
  await flushPromises()
}
async function search(text) {
  await home.wrapper.find('.instance_tools .instance_search input').setValue(text)
  await flushPromises()
}

describe('ticking rows', () => {
  it('a click ticks a row and another unticks it; the bar counts the ticked rows', async () => {
    await openSettled(six())
    expect(bar().exists()).toBe(false)
    await click(rowBox('b1'))
    expect(ticked()).toEqual(['b1'])
    expect(header()).toBe('some')
    expect(bar().find('.bulk_count').text()).toBe('已选 1 个')
    expect(bar().findAll('button').map((b) => b.text())).toEqual(['启动', '停止', '重启', '删除'])
    await click(rowBox('b1'))
    expect(ticked()).toEqual([])
    expect(header()).toBe('none')
    expect(bar().exists()).toBe(false)
    expect(home.fake.calls).toEqual([])
  })

  it.each([
    {
      what: 'ticks the shown rows from the last clicked to this one, downwards',
      clicks: [['a1'], ['a3', 'shift']],
      ticked: ['a1', 'a2', 'a3'],
    },
    {
      what: 'and upwards',
      clicks: [['a4'], ['a2', 'shift']],
      ticked: ['a2', 'a3', 'a4'],
    },
    {
      what: 'from a row just unticked, ticking it again',
      clicks: [['a1'], ['a1'], ['a3', 'shift']],
      ticked: ['a1', 'a2', 'a3'],
    },
    {
      what: 'keeping a ticked row it is made on ticked',
      clicks: [['a1'], ['a3'], ['a1', 'shift']],
      ticked: ['a1', 'a2', 'a3'],
    },
    {
      what: 'and with no click before, is a click',
      clicks: [['a2', 'shift']],
      ticked: ['a2'],
    },
  ])('a shift-click on the searched list $what', async ({ clicks, ticked: expected }) => {
    await openSettled(six())
    await search('a')
    expect(names()).toEqual(['a1', 'a2', 'a3', 'a4'])
    for (const [name, shift] of clicks) await click(rowBox(name), shift === 'shift')
    expect(ticked()).toEqual(expected)
    // The rows the search hid were left as they were.
    await search('')
    expect(ticked()).toEqual(expected)
    expect(bar().find('.bulk_count').text()).toBe(`已选 ${expected.length} 个`)
  })

  it('the header box ticks the rows the search shows, and unticks them once all are', async () => {
    await openSettled(six())
    await click(rowBox('b2'))
    await search('a')
    expect(header()).toBe('none')
    await click(headerBox())
    expect(ticked()).toEqual(['a1', 'a2', 'a3', 'a4'])
    expect(header()).toBe('all')
    expect(headerBox().element.checked).toBe(true)
    // Only the ticked rows shown count.
    expect(bar().find('.bulk_count').text()).toBe('已选 4 个')

    await search('')
    expect(ticked()).toEqual(['a1', 'a2', 'b2', 'a3', 'a4'])
    expect(header()).toBe('some')
    expect(headerBox().element.indeterminate).toBe(true)

    await search('a')
    await click(headerBox())
    expect(ticked()).toEqual([])
    expect(header()).toBe('none')
    await search('')
    expect(ticked()).toEqual(['b2'])
  })

  it('the header box of an empty search ticks nothing', async () => {
    await openSettled(six())
    await search('zzz')
    await click(headerBox())
    await search('')
    expect(ticked()).toEqual([])
    expect(bar().exists()).toBe(false)
  })

  it('forgets a ticked row whose instance is gone from the listing', async () => {
    await openSettled(six())
    await click(rowBox('a1'))
    await click(rowBox('a2'))
    answerConfirms(true)
    await rowButton(0, '删除').trigger('click')
    await flushPromises()
    expect(names()).toEqual(['b1', 'a2', 'b2', 'a3', 'a4'])
    expect(ticked()).toEqual(['a2'])
    expect(bar().find('.bulk_count').text()).toBe('已选 1 个')
    // An instance of that name made again comes unticked.
    home.fake.answers.state.workspaces.w1.instances.push('a1')
    await home.wrapper.vm.instances.list()
    await flushPromises()
    expect(ticked()).toEqual(['a2'])
  })

  it('starts afresh in another workspace, even for a name both have', async () => {
    await openSettled(six())
    await click(rowBox('a1'))
    await pick(workspaceSelect(), 'w2')
    expect(names()).toEqual(['a1', 'c'])
    expect(ticked()).toEqual([])
    expect(bar().exists()).toBe(false)
  })
})

// Instances made, removed or renamed beside the window (the command line, another window, a
// download, a sync): the backend's status job tells of a new set, and the table lists again.
describe('the table follows the data directory', () => {
  const w1 = () => home.fake.answers.state.workspaces.w1
  // What the backend's status job sends when it finds the directory or the states changed.
  const backendSends = async () => {
    home.fake.emit('InstanceStatus', home.fake.answers.InstanceStatusChanges(-1).data)
    await flushPromises()
  }
  const listings = () => home.fake.calls.filter(([op]) => op === 'ListInstance').length

  it('lists instances made, renamed and removed elsewhere, keeping the search and the ticks', async () => {
    await openSettled(six())
    await click(rowBox('a2'))
    await click(rowBox('a3'))
    await search('a')
    const changes = [
      { what: 'made', change: (all) => [...all, 'a5', 'b3'], shown: ['a1', 'a2', 'a3', 'a4', 'a5'], ticks: ['a2', 'a3'] },
      {
        what: 'renamed',
        change: (all) => all.map((n) => (n === 'a3' ? 'a6' : n)),
        shown: ['a1', 'a2', 'a6', 'a4', 'a5'],
        ticks: ['a2'],
      },
      { what: 'removed', change: (all) => all.filter((n) => n !== 'a1'), shown: ['a2', 'a6', 'a4', 'a5'], ticks: ['a2'] },
    ]
    for (const [i, { what, change, shown, ticks }] of changes.entries()) {
      w1().instances = change(w1().instances)
      await backendSends()
      expect(names(), what).toEqual(shown)
      expect(listings(), what).toBe(i + 1)
      // The search typed stays, and so do the ticks of the rows still there.
      expect(home.wrapper.find('.instance_tools .instance_search input').element.value).toBe('a')
      expect(ticked(), what).toEqual(ticks)
    }
    await search('')
    expect(names()).toEqual(['b1', 'a2', 'b2', 'a6', 'a4', 'a5', 'b3'])
  })

  it('lists nothing again when only the states changed, or the set is the one shown', async () => {
    await openSettled(six())
    w1().running = { a1: true }
    await backendSends()
    // The window's own add lists again before the status job tells of it.
    await home.wrapper.find('.instance_add input').setValue('a9')
    await home.wrapper.vm.instances.add()
    await flushPromises()
    expect(listings()).toBe(1)
    await backendSends()
    expect(listings()).toBe(1)
    expect(names()).toContain('a9')
  })

  it('keeps the newest listing when an earlier one comes back after it', async () => {
    await openSettled(six())
    const answers = []
    home.fake.answers.ListInstance = () => {
      const answer = deferred()
      answers.push({ answer, names: [...w1().instances] })
      return answer.promise
    }
    const first = home.wrapper.vm.instances.list()
    w1().instances = [...w1().instances, 'a7']
    await backendSends()
    expect(answers).toHaveLength(2)
    answers[1].answer.resolve(ok(answers[1].names))
    await flushPromises()
    answers[0].answer.resolve(ok(answers[0].names))
    await first
    await flushPromises()
    expect(names()).toEqual(['a1', 'b1', 'a2', 'b2', 'a3', 'a4', 'a7'])
  })
})
