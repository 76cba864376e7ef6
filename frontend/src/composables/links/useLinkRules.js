import { computed, reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import { GetDefaultBrowser, ListLinkRules, SaveLinkRules, SetDefaultBrowser } from '../../api/home'
import { ListPickInstances } from '../../api/picker'
import { callBackend, quietCall } from '../../utils/callBackend'
import { inBackground } from '../../utils/inBackground'

// An instance as the select holds it: names may hold any character but a path separator, so
// the pair is kept as its JSON text.
export const choiceKey = (workspace, name) => JSON.stringify([workspace, name])

// The instances by workspace, workspaces and names each in name order.
function choicesOf(entries) {
  const byWorkspace = new Map()
  for (const { workspace, name } of entries ?? []) {
    if (!byWorkspace.has(workspace)) byWorkspace.set(workspace, [])
    byWorkspace.get(workspace).push(name)
  }
  return [...byWorkspace.keys()].sort().map((workspace) => ({ workspace, names: byWorkspace.get(workspace).sort() }))
}

// 链接规则: whether Lumoset is the desktop's default browser (and making it so), and the ordered
// rules that choose the instance a link opens in. The rules are edited as a copy and saved whole;
// closing without saving forgets the changes.
export function useLinkRules() {
  const dialog = reactive({
    visible: false,
    // { host, workspace, instance, exists } in the order they are tried.
    rules: [],
    // Every workspace's instances, for the rule to add: [{ workspace, names }].
    choices: [],
    host: '',
    // The instance chosen for the rule to add, as choiceKey gives it; '' for none.
    chosen: '',
    // true or false once read, null when it could not be read, undefined while it is read.
    isDefault: undefined,
    settingDefault: false,
    defaultText: computed(() => {
      if (dialog.isDefault === undefined) return ''
      if (dialog.isDefault === null) return '无法读取默认浏览器'
      return dialog.isDefault ? 'Lumoset 是默认浏览器' : 'Lumoset 不是默认浏览器'
    }),

    // Opens once the rules and the instances are read; whether Lumoset is the default browser
    // is read meanwhile and shown when it is known.
    async open() {
      dialog.isDefault = undefined
      inBackground(readDefault)
      const [rules, entries] = await Promise.all([callBackend(ListLinkRules), callBackend(ListPickInstances)])
      dialog.rules = (rules ?? []).map(({ host, workspace, instance, exists }) => ({ host, workspace, instance, exists }))
      dialog.choices = choicesOf(entries)
      dialog.host = ''
      dialog.chosen = ''
      dialog.visible = true
    },

    // Asks the desktop, then reads the state again whatever the answer was.
    async setDefault() {
      dialog.settingDefault = true
      try {
        await callBackend(SetDefaultBrowser)
      } finally {
        dialog.settingDefault = false
        await readDefault()
      }
    },

    // A new rule goes last: a rule added before it for the same site wins. The backend checks
    // the site's text when the rules are saved.
    add() {
      const host = dialog.host.trim()
      if (!host) {
        ElMessageBox.alert('请输入网站', '提示').catch(() => {})
        return
      }
      if (!dialog.chosen) {
        ElMessageBox.alert('请选择实例', '提示').catch(() => {})
        return
      }
      const [workspace, instance] = JSON.parse(dialog.chosen)
      dialog.rules.push({ host, workspace, instance, exists: true })
      dialog.host = ''
      dialog.chosen = ''
    },

    // Moves the rule at index one place up (-1) or down (1).
    move(index, step) {
      const to = index + step
      if (to < 0 || to >= dialog.rules.length) return
      const [rule] = dialog.rules.splice(index, 1)
      dialog.rules.splice(to, 0, rule)
    },

    remove(index) {
      dialog.rules.splice(index, 1)
    },

    // The whole list in its order; a refused list keeps the dialog open as it is.
    async save() {
      const rules = dialog.rules.map(({ host, workspace, instance }) => ({ host, workspace, instance }))
      await callBackend(SaveLinkRules, rules)
      dialog.visible = false
      ElMessage.success('已保存')
    },
  })

  async function readDefault() {
    const answer = await quietCall(GetDefaultBrowser)
    dialog.isDefault = answer ? answer.data?.isDefault === true : null
  }
  return dialog
}
