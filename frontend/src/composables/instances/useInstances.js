import { nextTick, reactive } from 'vue'
import { ElMessage, ElMessageBox } from 'element-plus'
import {
  AddInstance,
  CheckProfileVersion,
  CreateInstanceShortcut,
  DeleteInstance,
  ForceRestartInstance,
  ForceStartInstance,
  ListInstance,
  PurgeInstance,
  RestartInstance,
  StartInstance,
  StopInstance,
  logInfo,
} from '../../api/home'
import { callBackend, quietCall } from '../../utils/callBackend'
import { deleteWithPurge } from '../../utils/deleteWithPurge'
import { inBackground } from '../../utils/inBackground'
import { DECLINED, askNewer, callAsking, newerProfileText } from './newerProfile'
import { markOnce, markPainted } from '../../utils/timeline'

// The instances of the current workspace and what the user does with one. After a listing
// the running status, the details (remarks and times), the workspace's sort and whether it is
// shared are read again; after a start, stop or restart the status and what the shared
// workspace's server says. Nobody waits for those reads. The list follows the data directory:
// when the status tells of another set of instances than the table's, it is listed again (the
// search, the ticks and the scroll stay as they are); only the last listing asked for counts.
//   status    useInstanceStatus()
//   details   useInstanceDetails()
//   sort      useInstanceSort()
//   sharing   useInstanceSharing()
//   starting  runs a start (a function of the name and the start itself), which may first bring
//             a shared instance down from the server: the view shows that download's progress
export function useInstances({ status, details, sort, sharing, starting = (name, start) => start() }) {
  let listings = 0
  const instances = reactive({
    // The name typed into the add form.
    newName: '',
    names: [],

    // The typed name stays in the input after a successful add; the listing it leads to is
    // not waited for.
    async add() {
      const name = instances.newName
      if (!name) {
        ElMessageBox.alert('请输入名称', '提示').catch(() => {})
        return
      }
      if (instances.names.includes(name)) {
        ElMessageBox.alert('实例名称已存在', '提示').catch(() => {})
        return
      }
      await callBackend(AddInstance, name)
      inBackground(instances.list)
    },

    async list() {
      const listing = ++listings
      const names = await callBackend(ListInstance)
      if (listing !== listings) return
      markOnce('answered ListInstance')
      logInfo('当前实例: ' + (names == null ? 'null' : names.join(',')))
      if (!sameNames(names ?? [], instances.names)) instances.names = names ?? []
      nextTick(() => {
        markOnce('table filled')
        markPainted('table painted')
      })
      inBackground(status.refresh)
      inBackground(details.refresh)
      inBackground(sort.refresh)
      inBackground(sharing.reload)
    },

    // The workspace is gone: nothing is listed until the next one is.
    clear() {
      listings += 1
      instances.names = []
      details.clear()
      sharing.clear()
    },

    // A profile that a newer browser than the workspace's wrote may lose data: the user is
    // asked first, and a confirmed start is forced (the backend refuses it otherwise). Where
    // the versions cannot be read the start goes ahead, and the backend's own check decides.
    async start(name) {
      const check = await quietCall(CheckProfileVersion, name)
      let start = () => callAsking(StartInstance, ForceStartInstance, name)
      if (check?.data?.newer) {
        if (!(await askNewer(newerProfileText(check.data)))) return
        start = () => callBackend(ForceStartInstance, name)
      }
      try {
        await starting(name, start)
      } finally {
        // A shared instance only on the server is here once brought down: listed before the
        // server's word that it is no longer only there, its row stays.
        inBackground(instances.names.includes(name) ? sharing.refresh : instances.list)
      }
      inBackground(status.refresh)
    },

    async stop(name) {
      await callBackend(StopInstance, name)
      ElMessage.success('已停止')
      inBackground(status.refresh)
      inBackground(sharing.refresh)
    },

    async restart(name) {
      if ((await callAsking(RestartInstance, ForceRestartInstance, name)) === DECLINED) return
      ElMessage.success('已重启')
      inBackground(status.refresh)
      inBackground(sharing.refresh)
    },

    // A desktop entry that starts the instance's browser from the desktop's menu.
    async createShortcut(name) {
      await callBackend(CreateInstanceShortcut, name)
      ElMessage.success('已创建快捷方式')
    },

    // Asks first; the profile goes to the trash, or, where there is none, for good after a
    // second question that says so.
    async remove(name) {
      const gone = await deleteWithPurge({ what: '实例', name, remove: DeleteInstance, purge: PurgeInstance })
      if (gone) await instances.list()
    },
  })
  status.followList((names) => {
    if (!sameNames(names, instances.names)) inBackground(instances.list)
  })
  return instances
}

function sameNames(a, b) {
  return a.length === b.length && a.every((name, i) => name === b[i])
}
