import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { installElementPlus } from '../../src/elementPlus'
import DialogFooter from '../../src/components/common/DialogFooter.vue'

// The footer as a dialog's footer slot holds it: its buttons only, 取消 then the primary 保存.
function footer() {
  return mount(DialogFooter, { global: { plugins: [{ install: installElementPlus }] } })
}

describe('the footer of a dialog that saves', () => {
  it('is the buttons 取消 and 保存, the second the primary one, with nothing around them', () => {
    const wrapper = footer()
    const buttons = wrapper.findAll('button')
    expect(buttons.map((b) => b.text())).toEqual(['取消', '保存'])
    expect(buttons.map((b) => b.classes('el-button--primary'))).toEqual([false, true])
    // Side by side in the dialog's footer, spaced as the library spaces a button after another.
    expect(buttons[1].element.previousElementSibling).toBe(buttons[0].element)
    const holder = buttons[0].element.parentElement
    expect(holder.hasAttribute('data-v-app')).toBe(true)
    expect([...holder.children]).toEqual(buttons.map((b) => b.element))
  })

  it.each([
    ['取消', 'cancel'],
    ['保存', 'save'],
  ])('%s sends "%s" and nothing else', async (text, event) => {
    const wrapper = footer()
    await wrapper.findAll('button').find((b) => b.text() === text).trigger('click')
    expect(Object.keys(wrapper.emitted()).filter((name) => name === 'cancel' || name === 'save')).toEqual([event])
    expect(wrapper.emitted(event)).toHaveLength(1)
  })
})
