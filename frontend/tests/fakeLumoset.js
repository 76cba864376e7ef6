// A stand-in for what the shell defines in the page: window.lumoset.main.<Service>.*
// for every operation of the shell's binding table (operations.js of the generated
// directory, written by the C++ build) and window.lumoset.log.*. It records every call and log
// line and answers each operation, by its name, as the test says: a value, or a
// function of the arguments (which may throw or return a promise); an operation the
// test says nothing of answers ok().
import { OPERATIONS } from '@generated/operations.js'

export const ok = (data = null) => ({ code: 200, msg: 'success', data })
export const fail = (msg) => ({ code: 1, msg, data: null })

// The page asks for the running status on its own after its listings and actions, reads the
// remarks after each listing without waiting for them, and reads the address of each browser
// it finds newly running; those calls are kept apart so that the sequences of the user's
// flows read as they happen.
const POLLS = new Set(['ListInstanceStatus', 'InstanceStatusChanges', 'ListInstanceRemarks', 'GetInstanceDebugAddress'])

export function installLumoset(answers = {}) {
  const calls = []
  const polls = []
  const log = []
  const listeners = {}
  const main = {}
  for (const [service, operations] of Object.entries(OPERATIONS)) {
    main[service] = {}
    for (const op of Object.keys(operations)) {
      main[service][op] = (...args) => {
        ;(POLLS.has(op) ? polls : calls).push([op, ...args])
        const answer = answers[op]
        return Promise.resolve().then(() =>
          typeof answer === 'function' ? answer(...args) : (answer ?? ok()),
        )
      }
    }
  }
  window.lumoset = {
    main,
    events: {
      on: (event, listener) => {
        ;(listeners[event] ??= new Set()).add(listener)
        return () => listeners[event].delete(listener)
      },
    },
    log: {
      info: (v) => log.push(['info', v]),
      warning: (v) => log.push(['warning', v]),
      error: (v) => log.push(['error', v]),
    },
  }
  // Sends the page an event, as the backend does.
  const emit = (event, data) => {
    for (const listener of [...(listeners[event] ?? [])]) listener(data)
  }
  return { calls, polls, log, answers, emit, listeners }
}

const NO_SETTINGS = { remark: '', startUrls: [], proxy: '', args: '', automation: false }

// Answers that behave like a small backend: workspaces with their browser settings,
// instances and launch settings (a workspace's own in "settings", its instances' by name in
// "instanceSettings"), and the current workspace. A workspace's "running" names the instances
// whose browser runs (true, or the browser's pid), its "addresses" the address of those
// started with automation on.
export function backend({ workspaces = {}, current = '' } = {}) {
  const state = { workspaces: structuredClone(workspaces), current }
  const curr = () => state.workspaces[state.current]
  const statusList = () =>
    curr().instances.map((name, i) => {
      const running = curr().running?.[name]
      return { name, running: !!running, pid: running ? (typeof running === 'number' ? running : 100 + i) : 0 }
    })
  // The backend's version grows whenever the list it would answer differs from the last one.
  const seen = { version: 0, text: null }
  const instanceSettings = () => (curr().instanceSettings ??= {})
  return {
    state,
    ListWorkspace: () => ok(Object.keys(state.workspaces)),
    GetCurrWorkspace: () => ok(state.current),
    SetCurrentWorkspace: (name) => {
      state.current = name
      return ok()
    },
    AddWorkspace: (name) => {
      state.workspaces[name] = { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: [] }
      return ok()
    },
    LoadCurrWorkspaceConf: () =>
      ok({ browserPath: curr().browserPath, browserType: curr().browserType, workspace: state.current }),
    SelectPath: (shown) => ok(shown),
    ChangeBrowserType: (type) => {
      curr().browserType = type
      return ok()
    },
    ListInstance: () => ok([...curr().instances]),
    AddInstance: (name) => {
      curr().instances.push(name)
      return ok()
    },
    StartInstance: (name) => {
      curr().running = { ...curr().running, [name]: true }
      return ok()
    },
    ListInstanceStatus: () => ok(statusList()),
    InstanceStatusChanges: (since) => {
      const list = statusList()
      const text = JSON.stringify([state.current, list])
      if (text !== seen.text) Object.assign(seen, { version: seen.version + 1, text })
      const changed = since !== seen.version
      return ok({ version: seen.version, changed, list: changed && list.length ? list : null })
    },
    GetInstanceDebugAddress: (name) => {
      if (!curr().running?.[name]) return fail('实例未运行')
      const url = curr().addresses?.[name]
      return url ? ok({ port: Number(new URL(url).port), webSocketDebuggerUrl: url }) : fail('未开启自动化')
    },
    StopInstance: (name) => {
      if (!curr().running?.[name]) return fail('实例未运行')
      delete curr().running[name]
      return ok()
    },
    RestartInstance: (name) => {
      curr().running = { ...curr().running, [name]: true }
      return ok()
    },
    DeleteInstance: (name) => {
      curr().instances = curr().instances.filter((n) => n !== name)
      return ok()
    },
    PurgeInstance: (name) => {
      curr().instances = curr().instances.filter((n) => n !== name)
      return ok()
    },
    RenameInstance: (name, newName) => {
      curr().instances = curr().instances.map((n) => (n === name ? newName : n))
      const settings = instanceSettings()
      if (settings[name]) {
        settings[newName] = settings[name]
        delete settings[name]
      }
      return ok()
    },
    LoadInstanceSettings: (name) => ok({ ...NO_SETTINGS, ...instanceSettings()[name] }),
    SaveInstanceSettings: (name, settings) => {
      instanceSettings()[name] = structuredClone(settings)
      return ok()
    },
    LoadWorkspaceSettings: () => {
      const { startUrls, proxy, args, automation } = { ...NO_SETTINGS, ...curr().settings }
      return ok({ startUrls, proxy, args, automation })
    },
    SaveWorkspaceSettings: (settings) => {
      curr().settings = structuredClone(settings)
      return ok()
    },
    ListInstanceRemarks: () => {
      const remarks = {}
      for (const [name, settings] of Object.entries(instanceSettings())) if (settings.remark) remarks[name] = settings.remark
      return ok(remarks)
    },
    RenameWorkspace: (name, newName) => {
      state.workspaces = Object.fromEntries(Object.entries(state.workspaces).map(([n, w]) => [n === name ? newName : n, w]))
      if (state.current === name) state.current = newName
      return ok()
    },
    DeleteWorkspace: (name) => {
      delete state.workspaces[name]
      if (state.current === name) state.current = Object.keys(state.workspaces).sort()[0] ?? ''
      return ok()
    },
    PurgeWorkspace: (name) => {
      delete state.workspaces[name]
      if (state.current === name) state.current = Object.keys(state.workspaces).sort()[0] ?? ''
      return ok()
    },
  }
}

// A promise settled from outside, for answers that must arrive later.
export function deferred() {
  let resolve, reject
  const promise = new Promise((res, rej) => {
    resolve = res
    reject = rej
  })
  return { promise, resolve, reject }
}
