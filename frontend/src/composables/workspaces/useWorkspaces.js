import { reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import {
  AddWorkspace,
  DeleteWorkspace,
  GetCurrWorkspace,
  ListWorkspace,
  PurgeWorkspace,
  RenameWorkspace,
  SetCurrentWorkspace,
  logInfo,
} from '../../api/home'
import { callBackend } from '../../utils/callBackend'
import { deleteWithPurge } from '../../utils/deleteWithPurge'
import { inBackground } from '../../utils/inBackground'
import { markOnce } from '../../utils/timeline'

// The workspaces and the current one, which the backend keeps: the page shows the one it
// names, and a change of workspace loads that workspace's browser settings, then its
// instances.
//   browser    useBrowserSettings()
//   instances  useInstances()
export function useWorkspaces({ browser, instances }) {
  const workspaces = reactive({
    names: [],
    current: '',

    // Returns once the prompt is shown; the add it leads to is not waited for.
    showAdd() {
      ElMessageBox.prompt('请输入工作空间名称', '添加工作空间', {
        confirmButtonText: '确定',
        cancelButtonText: '取消',
      }).then(
        ({ value }) => {
          if (!value) {
            ElMessage.error('请输入工作空间名称')
            return
          }
          inBackground(() => workspaces.add(value))
        },
        () => {},
      )
    },

    async add(name) {
      logInfo('添加工作空间: ' + name)
      if (workspaces.names.includes(name)) {
        ElMessage.warning('工作空间已存在')
        return
      }
      await callBackend(AddWorkspace, name)
      // The selection follows the backend's current workspace, not the new name.
      await workspaces.list()
    },

    // With no workspace the user is asked for one, once the alert saying so is closed.
    async list() {
      workspaces.names = (await callBackend(ListWorkspace)) ?? []
      markOnce('answered ListWorkspace')
      if (workspaces.names.length === 0) {
        const askForOne = () => workspaces.showAdd()
        ElMessageBox.alert('请先创建工作空间').then(askForOne, askForOne)
        return
      }
      const current = await callBackend(GetCurrWorkspace)
      markOnce('answered GetCurrWorkspace')
      if (!current) {
        await callBackend(SetCurrentWorkspace, workspaces.names[0])
        await workspaces.list()
        return
      }
      workspaces.current = current
      await workspaces.change(current)
    },

    // Each step waits for the one before; a failed one stops the change and leaves shown what
    // was.
    async change(name) {
      logInfo('修改工作空间, 重新加载配置 ->' + name)
      if (!name) return
      await callBackend(SetCurrentWorkspace, name)
      markOnce('answered SetCurrentWorkspace')
      await browser.load()
      await instances.list()
    },

    // Asks for the current workspace's new name; returns as soon as the prompt is shown.
    showRename() {
      const name = workspaces.current
      if (!name) return
      ElMessageBox.prompt('请输入新的工作空间名称', '重命名工作空间', {
        confirmButtonText: '确定',
        cancelButtonText: '取消',
        inputValue: name,
      }).then(
        ({ value }) => inBackground(() => workspaces.rename(name, value)),
        () => {},
      )
    },

    async rename(name, newName) {
      if (!newName) {
        ElMessage.error('请输入工作空间名称')
        return
      }
      if (newName === name) return
      if (workspaces.names.includes(newName)) {
        ElMessage.warning('工作空间已存在')
        return
      }
      await callBackend(RenameWorkspace, name, newName)
      ElMessage.success('已重命名')
      await workspaces.list()
    },

    // Asks first; the workspace with all its instances goes to the trash, or, where there is
    // none, for good after a second question that says so. The backend makes another
    // workspace current; with none left the listing asks for a new one.
    async remove() {
      const name = workspaces.current
      if (!name) return
      const gone = await deleteWithPurge({
        what: '工作空间',
        warning: '其中的实例会一并删除。',
        name,
        remove: DeleteWorkspace,
        purge: PurgeWorkspace,
      })
      if (!gone) return
      workspaces.current = ''
      browser.clear()
      instances.clear()
      await workspaces.list()
    },
  })
  return workspaces
}
