import { describe, expect, it } from 'vitest'
import { flushPromises, mount } from '@vue/test-utils'
import { h, ref } from 'vue'
import { ElForm } from 'element-plus'
import { installElementPlus } from '../../src/elementPlus'
import TextField from '../../src/components/common/TextField.vue'

// A form holding one field with the given attributes, its model a ref the test reads and sets.
function fieldIn(attrs, text) {
  const model = ref(text)
  const wrapper = mount(
    {
      render: () =>
        h(ElForm, { labelWidth: '80px' }, () =>
          h(TextField, { ...attrs, modelValue: model.value, 'onUpdate:modelValue': (typed) => (model.value = typed) }),
        ),
    },
    { global: { plugins: [{ install: installElementPlus }] } },
  )
  return { wrapper, model }
}

// The dialogs' kinds of field: a line, a password with its eye, a text of several lines.
const FIELDS = [
  ['a line', { label: '代理', class: 'settings_proxy', placeholder: '如 socks5://127.0.0.1:1080' }, 'input', 'text'],
  [
    'a password',
    { label: '密码', class: 'settings_remote_password', type: 'password', showPassword: true, autocomplete: 'new-password' },
    'input',
    'password',
  ],
  [
    'several lines',
    { label: '启动页', class: 'settings_start_urls', type: 'textarea', autosize: { minRows: 2, maxRows: 6 } },
    'textarea',
    undefined,
  ],
]

describe('a text field of a dialog', () => {
  it.each(FIELDS)('as %s is one form item, labelled, its class on the field and the rest on the input', (
    _kind,
    attrs,
    tag,
    type,
  ) => {
    const { wrapper } = fieldIn(attrs, 'x')
    const items = wrapper.findAll('.el-form-item')
    expect(items).toHaveLength(1)
    expect(items[0].classes()).not.toContain(attrs.class)
    expect(items[0].find('.el-form-item__label').text()).toBe(attrs.label)
    // The end-to-end tests find a dialog's fields as `.el-form-item .el-input` (or .el-textarea)
    // with the field's class.
    const field = items[0].find(`.${attrs.class}`)
    expect(field.classes()).toContain(tag === 'textarea' ? 'el-textarea' : 'el-input')
    const input = field.find(tag)
    expect(input.attributes('type')).toBe(type)
    expect(input.attributes('placeholder')).toBe(attrs.placeholder)
    expect(input.attributes('autocomplete')).toBe(attrs.autocomplete ?? 'off')
    expect(field.find('.el-input__password').exists()).toBe(attrs.showPassword === true)
  })

  it.each(FIELDS)('as %s shows its model and edits it', async (_kind, attrs, tag) => {
    const { wrapper, model } = fieldIn(attrs, 'saved')
    const input = wrapper.find(tag)
    expect(input.element.value).toBe('saved')
    await input.setValue('typed')
    expect(model.value).toBe('typed')
    model.value = 'read again'
    await flushPromises()
    expect(input.element.value).toBe('read again')
  })
})
