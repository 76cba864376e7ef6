import { reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import { GetInstanceCommand, LoadInstanceSettings, RenameInstance, SaveInstanceSettings } from '../../api/home'
import { answerOf, callBackend } from '../../utils/callBackend'
import { commandLine, sameSettings, settingsForm, settingsRecord } from './launchSettings'

// The 修改 of one instance: its name and its own launch settings as the dialog edits them, and
// the whole command its start runs with the settings as saved (as the backend makes it for a
// start; where a start would be refused, why).
//   names()  the names of the workspace's instances: a rename to one of them is refused
//   saved()  told once something was saved, when the instances are to be listed again
export function useInstanceEdit({ names, saved }) {
  const edit = reactive({
    visible: false,
    original: '',
    name: '',
    form: settingsForm(),
    loaded: settingsForm(),
    // The start's command line, or why there is none; '' until read.
    command: '',
    commandRefused: false,

    // Whether the form differs from what was saved: the command shown is the saved settings'.
    changed: () => !sameSettings(edit.form, edit.loaded),

    // Opens once the instance's settings are read; the command follows.
    async open(name) {
      const settings = await callBackend(LoadInstanceSettings, name)
      edit.original = name
      edit.name = name
      edit.form = settingsForm(settings)
      edit.loaded = settingsForm(settings)
      edit.command = ''
      edit.commandRefused = false
      edit.visible = true
      const answer = await answerOf(GetInstanceCommand, name)
      if (edit.original !== name) return
      edit.commandRefused = answer.code !== 200
      edit.command = answer.code === 200 ? commandLine(answer.data ?? []) : answer.msg
    },

    // Settings that changed are saved first, under the old name: settings the backend refuses
    // leave the name as it was. Then the rename, which the settings follow.
    async save() {
      const name = edit.name
      if (!name) {
        ElMessageBox.alert('请输入名称', '提示').catch(() => {})
        return
      }
      const renamed = name !== edit.original
      if (renamed && names().includes(name)) {
        ElMessageBox.alert('实例名称已存在', '提示').catch(() => {})
        return
      }
      const changed = edit.changed()
      if (!renamed && !changed) {
        edit.visible = false
        return
      }
      if (changed) {
        const settings = settingsRecord(edit.form)
        await callBackend(SaveInstanceSettings, edit.original, settings)
        edit.loaded = settingsForm(settings)
      }
      if (renamed) await callBackend(RenameInstance, edit.original, name)
      edit.visible = false
      ElMessage.success('已修改')
      saved()
    },
  })
  return edit
}
