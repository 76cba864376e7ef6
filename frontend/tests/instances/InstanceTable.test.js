import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { ElDropdown } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import InstanceTable from '../../src/components/instances/InstanceTable.vue'

let wrapper
// The table alone, with two rows; "b" runs with an address to copy.
function mountTable() {
  wrapper = mount(InstanceTable, {
    props: {
      names: ['a', 'b'],
      details: new Map(),
      running: { b: true },
      addresses: { b: { pid: 7, url: 'ws://127.0.0.1:9222/devtools/browser/1' } },
      selected: new Set(),
      selectState: 'none',
    },
    global: { plugins: [{ install: installElementPlus }] },
    attachTo: document.body,
  })
}

afterEach(() => {
  wrapper?.unmount()
  wrapper = undefined
})

// The events the table sent of its own: the test utilities record the clicks on it as well.
const sent = () => Object.keys(wrapper.emitted()).filter((name) => InstanceTable.emits.includes(name))
const row = (index) => wrapper.findAll('.el-table__body tr')[index]
const menuItems = () => [...document.querySelectorAll('.el-dropdown-menu__item')]

// Opens the 更多 menu of a row, as the pointer does.
async function openMenu(index) {
  await row(index).find('.el-dropdown-link').trigger('mouseenter')
  await vi.advanceTimersByTimeAsync(500)
  await flushPromises()
}

describe('row controls', () => {
  // Element Plus keeps every popper rendered under test unless told otherwise; here the
  // dropdown's own setting decides, as it does in the program.
  beforeEach(() => {
    vi.stubEnv('RUN_TEST_WITH_PERSISTENT', '1')
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
    vi.unstubAllEnvs()
  })

  it('makes the menu of "更多" only when it opens, with its items, and sends nothing', async () => {
    mountTable()
    await flushPromises()
    expect(menuItems()).toEqual([])
    expect(row(1).find('.el-dropdown-link').text()).toBe('更多')
    await openMenu(1)
    expect(menuItems().map((e) => e.textContent.trim())).toEqual(['停止', '重启', '修改', '创建快捷方式', '导出', '复制'])
    expect(sent()).toEqual([])
  })

  it("makes the library's menu for the 更多 the pointer or the keyboard came to, one row at a time", async () => {
    mountTable()
    await flushPromises()
    const menus = () => wrapper.findAllComponents(ElDropdown).map((menu) => menu.element.closest('tr').rowIndex)
    expect(menus()).toEqual([])
    // Each 更多 is drawn as the library draws it before it is one.
    expect(row(0).find('.el-dropdown').html()).toContain('class="el-dropdown-link"')

    await openMenu(0)
    expect(menus()).toEqual([row(0).element.rowIndex])
    expect(menuItems().map((e) => e.textContent.trim())).toEqual(['停止', '重启', '修改', '创建快捷方式', '导出', '复制'])

    // The keyboard's focus on another row's 更多 moves to that row's own menu trigger.
    await row(1).find('.el-dropdown-link').trigger('focus')
    await flushPromises()
    expect(menus()).toEqual([row(1).element.rowIndex])
    expect(document.activeElement).toBe(row(1).find('.el-dropdown-link').element)
    expect(document.activeElement.getAttribute('aria-haspopup')).toBe('menu')
    expect(sent()).toEqual([])
  })

  it('closes the menu when the pointer goes elsewhere, not while it stays on 更多 or goes into the menu', async () => {
    mountTable()
    await flushPromises()
    const shown = () => menuItems().some((item) => item.closest('.el-dropdown__popper')?.style.display !== 'none')
    const moveTo = async (element) => {
      element.dispatchEvent(new MouseEvent('mousemove', { bubbles: true }))
      await vi.advanceTimersByTimeAsync(500)
      await flushPromises()
    }
    await openMenu(1)
    expect(shown()).toBe(true)
    // The browser tells the trigger that took the markup's place nothing: only moves.
    await moveTo(row(1).find('.el-dropdown-link').element)
    expect(shown()).toBe(true)
    await moveTo(menuItems()[0])
    expect(shown()).toBe(true)

    await openMenu(0)
    expect(shown()).toBe(true)
    await moveTo(row(1).find('.instance_name').element)
    expect(shown()).toBe(false)
    expect(sent()).toEqual([])
  })

  it.each([
    { choice: '启动', event: 'start' },
    { choice: '删除', event: 'remove' },
    { choice: '复制', event: 'copy' },
    { choice: '停止', event: 'stop', menu: true },
    { choice: '重启', event: 'restart', menu: true },
    { choice: '修改', event: 'edit', menu: true },
    { choice: '创建快捷方式', event: 'shortcut', menu: true },
  ])('$choice sends "$event" with the name of its row and nothing else', async ({ choice, event, menu }) => {
    mountTable()
    await flushPromises()
    if (menu) {
      await openMenu(1)
      menuItems()
        .find((e) => e.textContent.trim() === choice)
        .click()
    } else {
      await row(1)
        .findAll('button')
        .find((b) => b.text() === choice)
        .trigger('click')
    }
    await flushPromises()
    expect(sent()).toEqual([event])
    expect(wrapper.emitted(event)).toEqual([['b']])
  })
})
