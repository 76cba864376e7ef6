import { markRaw, onUnmounted, reactive } from 'vue'
import { ListInstanceHolders, ListInstanceSync, LoadWorkspaceRemote } from '../../api/home'
import { quietCall } from '../../utils/callBackend'

// How often the page asks again what the server knows of a shared workspace's instances: each
// read is a round trip to the server and one small read per instance there.
export const SHARING_INTERVAL = 15000

const NOTHING = () => ({
  // By instance name: { host, user, since } of an instance another machine holds.
  holders: markRaw(new Map()),
  // The instances whose upload is pending, those only on the server, and those whose record
  // there cannot be read (they cannot be started until it is mended; the rest work).
  unsynced: markRaw(new Set()),
  remoteOnly: markRaw(new Set()),
  damaged: markRaw(new Set()),
})

// What a shared workspace's server says of its instances: which one another machine holds,
// which wait for their upload, which are only there (and are brought down at their first start).
// Whether the current workspace is shared is read after each listing (and after its 共享
// settings are saved); only then is the server asked, at once, every SHARING_INTERVAL while the
// page is in view, and after the page's own start, stop and restart. A failed read changes
// nothing and shows nothing (the server may be out of reach for a while; a start tells why).
// Only the last read asked for counts: an earlier one that comes back later is dropped.
export function useInstanceSharing({ interval = SHARING_INTERVAL } = {}) {
  // Each reload and each read counts up; a read while a reload is under way is not made.
  let loads = 0
  let reads = 0
  let loading = false
  let timer = null
  const sharing = reactive({
    shared: false,
    ...NOTHING(),

    // The listing's names with those only on the server merged in by name, each once; the
    // listing's own order stays as it is.
    withRemote(names) {
      if (sharing.remoteOnly.size === 0) return names
      const local = new Set(names)
      const extra = [...sharing.remoteOnly].filter((name) => !local.has(name)).sort()
      if (extra.length === 0) return names
      const merged = []
      let next = 0
      for (const name of names) {
        while (next < extra.length && extra[next] < name) merged.push(extra[next++])
        merged.push(name)
      }
      while (next < extra.length) merged.push(extra[next++])
      return merged
    },

    // Whether the current workspace is shared, and then what its server says. Never fails.
    async reload() {
      const load = ++loads
      reads += 1
      loading = true
      const answer = await quietCall(LoadWorkspaceRemote)
      if (load !== loads) return
      loading = false
      const shared = !!answer?.data?.url
      if (shared !== sharing.shared || !shared) {
        Object.assign(sharing, { shared }, shared ? {} : NOTHING())
      }
      follow()
      if (shared) await sharing.refresh()
    },

    // Never fails; does nothing for a workspace that is not shared.
    async refresh() {
      if (!sharing.shared || loading) return
      const read = ++reads
      const [holders, sync] = await Promise.all([quietCall(ListInstanceHolders), quietCall(ListInstanceSync)])
      if (read !== reads || !sharing.shared) return
      if (holders) {
        const byName = new Map()
        for (const { name, host, user, since } of holders.data ?? []) byName.set(name, { host, user, since })
        sharing.holders = markRaw(byName)
      }
      if (sync) {
        const unsynced = new Set()
        const remoteOnly = new Set()
        const damaged = new Set()
        for (const entry of sync.data ?? []) {
          if (entry.damaged) damaged.add(entry.name)
          if (entry.remoteOnly) remoteOnly.add(entry.name)
          else if (entry.unsynced) unsynced.add(entry.name)
        }
        sharing.unsynced = markRaw(unsynced)
        sharing.remoteOnly = markRaw(remoteOnly)
        sharing.damaged = markRaw(damaged)
      }
    },

    // The workspace is gone.
    clear() {
      loads += 1
      reads += 1
      loading = false
      Object.assign(sharing, { shared: false }, NOTHING())
      follow()
    },
  })

  // The timer runs only while the workspace is shared; a page out of view asks nothing.
  function follow() {
    if (sharing.shared && timer === null) {
      timer = setInterval(() => {
        if (!document.hidden) sharing.refresh()
      }, interval)
    } else if (!sharing.shared && timer !== null) {
      clearInterval(timer)
      timer = null
    }
  }
  onUnmounted(() => {
    if (timer !== null) clearInterval(timer)
    timer = null
  })
  return sharing
}
