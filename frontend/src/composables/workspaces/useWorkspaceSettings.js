import { reactive, watch } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import { LoadWorkspaceSettings, SaveWorkspaceSettings } from '../../api/home'
import { NoSecretStore, RemotePasswordDropped } from '../../api/messages'
import { callBackend } from '../../utils/callBackend'
import { settingsForm, settingsRecord } from '../instances/launchSettings'
import { linkSaved, useSharedFolder } from '../sharing/useSharedFolder'

// How many browsers start at once where the record does not say.
const PARALLEL_STARTS = 4

// 设置 of the current workspace: the launch settings its instances start with where they have
// none of their own, how many browsers a bulk start starts at once, and 共享 (useSharedFolder),
// saved after the others. A workspace has no remark. A change of the shared folder's address or
// user saved without a password drops the kept one, and the dialog stays open asking for it
// again.
//   workspace()  the current workspace's name; with none, the dialog does not open
//   shared()     told once the 共享 settings were saved
export function useWorkspaceSettings({ workspace, shared }) {
  const settings = reactive({
    visible: false,
    form: settingsForm(),
    parallelStarts: PARALLEL_STARTS,
    remote: useSharedFolder({ workspace, shared }),

    // Opens once the workspace's settings are read.
    async open() {
      if (!workspace()) return
      const record = await callBackend(LoadWorkspaceSettings)
      const link = await settings.remote.read()
      settings.form = settingsForm(record)
      settings.parallelStarts = record?.parallelStarts ?? PARALLEL_STARTS
      settings.remote.show(link)
      settings.visible = true
    },

    // A number field left empty is sent as it is, and the backend says what it takes. The 共享
    // settings are saved after the others, when they changed.
    async save() {
      const { remote } = settings
      if (remote.shown && !(await remote.confirmUnlink())) return
      const { startUrls, proxy, args, automation } = settingsRecord(settings.form)
      const { parallelStarts } = settings
      await callBackend(SaveWorkspaceSettings, { startUrls, proxy, args, automation, parallelStarts })
      if (remote.shown && remote.changed()) {
        const answer = await remote.save()
        if (!linkSaved(answer)) {
          ElMessage.warning(answer.msg)
          throw answer
        }
        if (answer.msg === RemotePasswordDropped) {
          remote.note = RemotePasswordDropped
          ElMessage.warning(RemotePasswordDropped)
          return
        }
        if (answer.msg === NoSecretStore) {
          settings.visible = false
          await ElMessageBox.alert(NoSecretStore, '密码未保存', { type: 'warning', confirmButtonText: '确定' }).catch(() => {})
          return
        }
      }
      settings.visible = false
      ElMessage.success('已保存')
    },
  })

  watch(
    () => settings.visible,
    (visible) => {
      if (!visible) settings.remote.forgetPassword()
    },
  )
  return settings
}
