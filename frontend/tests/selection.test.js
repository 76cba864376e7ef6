import { describe, expect, it, vi } from 'vitest'
import { flushPromises } from '@vue/test-utils'
import { backend } from './fakeLumoset'
import { answerConfirms, home, names, openSettled, pick, rowButton, useHomeView, workspaceSelect } from './homeView'

vi.mock('element-plus', async (original) => (await import('./elementPlusMock')).mocked(original))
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
