import { describe, expect, it } from 'vitest'
import { mount } from '@vue/test-utils'
import { h } from 'vue'
import { ElDescriptionsItem } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import LabelledRows from '../../src/components/common/LabelledRows.vue'

// The rows of a box as the home view's boxes give them: items in the slot, each with its label.
function rowsOf(labels) {
  return mount(
    { render: () => h(LabelledRows, null, () => labels.map((label) => h(ElDescriptionsItem, { label }, () => `${label}的值`))) },
    { global: { plugins: [{ install: installElementPlus }] } },
  )
}

describe('the labelled rows of a box of the home view', () => {
  it.each([[['工作空间']], [['浏览器路径', '浏览器类型']]])(
    'draws %j as a bordered table, a row an item, each label 100px wide beside what it labels',
    (labels) => {
      const wrapper = rowsOf(labels)
      expect(wrapper.classes()).toContain('el-descriptions')
      expect(wrapper.find('table').classes()).toContain('is-bordered')
      const rows = wrapper.findAll('tr')
      expect(rows.map((tr) => tr.findAll('td').map((td) => td.text()))).toEqual(labels.map((l) => [l, `${l}的值`]))
      expect(rows.map((tr) => tr.find('.el-descriptions__label').element.style.width)).toEqual(labels.map(() => '100px'))
    },
  )
})
