import { reactive } from 'vue'
import { ElMessage } from 'element-plus'
import { LoadWorkspaceRemote, SaveWorkspaceRemote, TestWorkspaceRemote } from '../../api/home'
import { NoSecretStore, RemotePasswordDropped, SharedUnavailable } from '../../api/messages'
import { answerOf } from '../../utils/callBackend'
import { confirmed } from '../../utils/deleteWithPurge'

const NO_LINK = () => ({ url: '', user: '', hasPassword: false })

// Whether an answer of SaveWorkspaceRemote saved the address and the user.
export const linkSaved = (answer) =>
  answer.code === 200 || answer.msg === NoSecretStore || answer.msg === RemotePasswordDropped

// 共享 of the current workspace: the WebDAV folder it is shared through, with its user and
// password, as the 设置 dialog edits them. The password is only ever sent: the backend keeps it
// in the desktop's secret store and tells only whether one is kept; the field is emptied once it
// was sent and when the dialog closes. A password belongs to one address and user: a change
// saved without a password drops the kept one.
//   workspace()  the current workspace's name, which the question before unlinking names
//   shared()     told once the 共享 settings were saved
export function useSharedFolder({ workspace, shared }) {
  const remote = reactive({
    // There where the system has shared workspaces.
    shown: false,
    // What was saved, and the fields.
    saved: NO_LINK(),
    fields: { url: '', user: '', password: '' },
    // The last 测试连接: its result ({ ok, text }) and a note on what its save did, or null.
    testing: false,
    tested: null,
    note: '',

    // The link as the backend keeps it; null where the system has no shared workspaces. Another
    // failure is shown and rejects.
    async read() {
      const answer = await answerOf(LoadWorkspaceRemote)
      if (answer.code === 200) return { ...NO_LINK(), ...answer.data }
      if (answer.msg === SharedUnavailable) return null
      ElMessage.warning(answer.msg)
      throw answer
    },

    // The fields show the link read (read()), and nothing of the last test.
    show(link) {
      remote.shown = link !== null
      remote.saved = link ?? NO_LINK()
      remote.fields = { url: remote.saved.url, user: remote.saved.user, password: '' }
      Object.assign(remote, { tested: null, note: '' })
    },

    forgetPassword() {
      remote.fields.password = ''
    },

    // The password field says whether a password is kept for the saved address and user.
    passwordPlaceholder() {
      if (remote.saved.hasPassword) return '已保存密码，留空则不变'
      return remote.saved.url === '' ? '' : '未保存密码，请输入'
    },

    changed() {
      const { url, user, password } = remote.fields
      return url.trim() !== remote.saved.url || user.trim() !== remote.saved.user || password !== ''
    },

    // Unlinking is asked first; false when the user declined.
    confirmUnlink() {
      const unlinking = remote.saved.url !== '' && remote.fields.url.trim() === ''
      if (!unlinking) return Promise.resolve(true)
      return confirmed(
        `确定解除工作空间 ${workspace()} 的共享？本机的实例保留，服务器上的文件不会删除。`,
        '解除共享',
        { confirmButtonText: '解除共享', cancelButtonText: '取消', type: 'warning' },
      )
    },

    // Saves the fields: the answer's { code, msg }. An empty password keeps the one kept for the
    // same address and user; an empty address unlinks. Without a secret store the address and
    // the user are saved, the password is not; with another address or user and no password,
    // the kept one is dropped. Either way the password leaves the page.
    async save() {
      const url = remote.fields.url.trim()
      const user = url === '' ? '' : remote.fields.user.trim()
      const password = url === '' ? '' : remote.fields.password
      const answer = await answerOf(SaveWorkspaceRemote, { url, user, password })
      if (linkSaved(answer)) {
        const same = url === remote.saved.url && user === remote.saved.user
        remote.forgetPassword()
        remote.saved = {
          url,
          user,
          hasPassword: url !== '' && ((answer.code === 200 && password !== '') || (same && remote.saved.hasPassword)),
        }
        remote.fields = { url, user, password: '' }
        shared()
      }
      return answer
    },

    // The backend tries the link it keeps: what the fields hold is saved first (the dialog says
    // so), then the folder is reached, the credentials tried and a lock taken and released there.
    async test() {
      if (remote.testing || remote.fields.url.trim() === '') return
      remote.testing = true
      Object.assign(remote, { tested: null, note: '' })
      try {
        if (remote.changed()) {
          const saved = await remote.save()
          if (!linkSaved(saved) || saved.msg === RemotePasswordDropped) {
            remote.tested = { ok: false, text: saved.msg }
            return
          }
          if (saved.msg === NoSecretStore) remote.note = NoSecretStore
        }
        const answer = await answerOf(TestWorkspaceRemote)
        remote.tested = answer.code === 200 ? { ok: true, text: '连接成功' } : { ok: false, text: answer.msg }
      } finally {
        remote.testing = false
      }
    },
  })
  return remote
}
