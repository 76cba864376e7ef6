import { onUnmounted, reactive } from 'vue'
import { ElMessage } from 'element-plus'
import { GetInstanceDebugAddress, InstanceStatusChanges, onBackendEvent } from '../../api/home'
import { quietCall } from '../../utils/callBackend'
import { inBackground } from '../../utils/inBackground'

// Whether each instance's browser runs. The backend reads the profiles every second and sends
// "InstanceStatus" when what it finds differs, so the table follows browsers started or ended
// anywhere while the page itself does nothing in between; the page asks as well when it lists
// the instances and after its own start, stop and restart. Each answer carries a version that
// grows with every change: an older one than the page holds changes nothing. A failed read
// changes nothing and shows nothing.
//
// A start answers at once; a browser that then ends within its first seconds with a failure
// status did not start after all. The backend tells of it once ("InstanceEndedAtOnce", with the
// instance and the message, the last of what the browser wrote on its standard error with it),
// and the page shows it as a warning with the instance's name.
//
// An answer also carries a list version that grows only when the set of instances does
// (made, removed or renamed by this window, the command line, another window, a download or
// a sync); the one told through followList hears the names each time it sees a new one.
export function useInstanceStatus() {
  let listChanged = () => {}
  const status = reactive({
    running: {},
    // The instances whose profile a program that is not their browser holds, by name the pid
    // of that program (0 where the system does not tell it): not running, and never stopped.
    occupied: {},
    // The address to drive each running browser at, by instance name, read once for each
    // browser process: { pid, url }, url '' while it is read or when the browser has none
    // (automation off).
    addresses: {},
    version: 0,
    listVersion: 0,
    pending: false,

    followList(listener) {
      listChanged = listener
    },

    apply(changes) {
      if (!changes?.changed || !(changes.version > status.version)) return
      status.version = changes.version
      if (changes.listVersion !== status.listVersion) {
        status.listVersion = changes.listVersion
        listChanged((changes.list ?? []).map((entry) => entry.name))
      }
      const entries = (changes.list ?? []).filter((entry) => entry.running)
      const running = {}
      for (const entry of entries) running[entry.name] = true
      status.followAddresses(entries)
      const before = Object.keys(status.running)
      const after = Object.keys(running)
      if (before.length !== after.length || after.some((name) => !status.running[name])) {
        status.running = running
      }
      const occupied = {}
      for (const entry of changes.list ?? []) {
        if (!entry.running && typeof entry.heldBy === 'number') occupied[entry.name] = entry.heldBy
      }
      const held = Object.entries(occupied)
      if (
        held.length !== Object.keys(status.occupied).length ||
        held.some(([name, pid]) => status.occupied[name] !== pid)
      ) {
        status.occupied = occupied
      }
    },

    // Asked once a browser runs, and again when another process runs the instance (a restart).
    // Nothing waits for the read: the table shows the address once it is there.
    followAddresses(entries) {
      const running = {}
      for (const { name, pid } of entries) {
        running[name] = true
        if (status.addresses[name]?.pid !== pid) inBackground(() => status.readAddress(name, pid))
      }
      for (const name of Object.keys(status.addresses)) if (!running[name]) delete status.addresses[name]
    },

    // The backend waits for a browser just started to open its port; an instance without
    // automation answers at once, with nothing to show.
    async readAddress(name, pid) {
      status.addresses[name] = { pid, url: '' }
      const answer = await quietCall(GetInstanceDebugAddress, name)
      const url = answer?.data?.webSocketDebuggerUrl
      if (url && status.addresses[name]?.pid === pid) status.addresses[name] = { pid, url }
    },

    async copyAddress(name) {
      const url = status.addresses[name]?.url
      if (!url) return
      try {
        await navigator.clipboard.writeText(url)
        ElMessage.success('已复制调试地址')
      } catch {
        ElMessage.error('复制失败')
      }
    },

    // Never fails: a read that does not come back changes nothing, and the backend's next
    // event tells.
    async refresh() {
      if (status.pending) return
      status.pending = true
      try {
        const answer = await quietCall(InstanceStatusChanges, status.version)
        if (answer) status.apply(answer.data)
      } finally {
        status.pending = false
      }
    },
  })

  const stopListening = onBackendEvent('InstanceStatus', status.apply)
  const stopWarning = onBackendEvent('InstanceEndedAtOnce', ({ name, msg } = {}) => {
    if (typeof msg === 'string' && msg) ElMessage.warning(name ? `${name}: ${msg}` : msg)
  })
  onUnmounted(() => {
    stopListening()
    stopWarning()
  })
  return status
}
