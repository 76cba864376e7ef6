// A stand-in for what the shell defines in the page, shared by the page tests and by
// scripts/look.mjs, which serves this file to a real browser as it is: it imports nothing and
// names nothing of Node or of the test runner.
//
// installLumoset(operations, answers) defines window.lumoset as the shell does:
// main.<Service>.<Operation> for every operation of the binding table (the OPERATIONS of the
// generated operations.js), log.* and events.on. It records every call and log line and
// answers each operation, by its name, as told: a value, or a function of the arguments
// (which may throw or return a promise); an operation told nothing of answers ok().
// backend(scene) gives such answers that behave like the program's backend; the events it sends
// go through the emit that installLumoset answers (it hands its emit to answers.connect).

// What the backend answers when a changed address or user dropped the password kept.
const PASSWORD_DROPPED = '地址或用户名已改变，原来保存的密码已删除，请重新输入密码（地址和用户名已保存）'

export const ok = (data = null) => ({ code: 200, msg: 'success', data })
export const fail = (msg) => ({ code: 1, msg, data: null })

// The page asks for the running status on its own after its listings and actions, reads the
// remarks after each listing without waiting for them, reads the address of each browser
// it finds newly running, asks a profile's version before its start, and reads whether the
// workspace is shared and what its server says, and reads the command an instance starts with
// when its 修改 dialog opens; those calls are kept apart so that the
// sequences of the user's flows read as they happen.
const POLLS = new Set([
  'ListInstanceStatus',
  'InstanceStatusChanges',
  'ListInstanceRemarks',
  'ListInstanceDetails',
  'GetInstanceSort',
  'GetInstanceDebugAddress',
  'CheckProfileVersion',
  'LoadWorkspaceRemote',
  'ListInstanceHolders',
  'ListInstanceSync',
  'GetInstanceCommand',
])

//   delay   milliseconds before each answer; by default it comes in the next microtask
//   onLog   gets each page-log line as (level, value), besides the record kept
export function installLumoset(operations, answers = {}, { delay, onLog } = {}) {
  const calls = []
  const polls = []
  const log = []
  const listeners = {}
  const main = {}
  const later = delay === undefined ? () => Promise.resolve() : () => new Promise((done) => setTimeout(done, delay))
  for (const [service, names] of Object.entries(operations)) {
    main[service] = {}
    for (const op of Object.keys(names)) {
      main[service][op] = (...args) => {
        ;(POLLS.has(op) ? polls : calls).push([op, ...args])
        const answer = answers[op]
        return later().then(() => (typeof answer === 'function' ? answer(...args) : (answer ?? ok())))
      }
    }
  }
  const line = (level) => (value) => {
    log.push([level, value])
    onLog?.(level, value)
  }
  window.lumoset = {
    main,
    events: {
      on: (event, listener) => {
        ;(listeners[event] ??= new Set()).add(listener)
        return () => listeners[event].delete(listener)
      },
    },
    log: { info: line('info'), warning: line('warning'), error: line('error') },
  }
  // Sends the page an event, as the backend does.
  const emit = (event, data) => {
    for (const listener of [...(listeners[event] ?? [])]) listener(data)
  }
  answers.connect?.(emit)
  return { calls, polls, log, answers, emit, listeners }
}

const NO_SETTINGS = { remark: '', startUrls: [], proxy: '', args: '', automation: false }

// The extra arguments as a start passes them: a double quote flips quoting and is dropped, a
// blank outside quotes ends an argument, no argument is empty.
function splitArgs(text) {
  const out = []
  let current = ''
  let quoted = false
  for (const c of text) {
    if (c === '"') quoted = !quoted
    else if (c === ' ' && !quoted) {
      if (current) out.push(current)
      current = ''
    } else current += c
  }
  if (current) out.push(current)
  return out
}

// The backend answers a list with nothing in it as null, not as an empty list.
const listing = (list) => ok(list.length > 0 ? list : null)

// Answers that behave like the program's backend: workspaces with their browser settings,
// instances and launch settings (a workspace's own in "settings", its instances' by name in
// "instanceSettings"), and the current workspace. A workspace's "running" names the instances
// whose browser runs (true, or the browser's pid), its "occupied" those whose profile another
// program holds (by name the pid of that program, 0 where the system does not tell it), its
// "addresses" the address of those
// started with automation on, its "details" when each instance was created and last started
// ({ created, lastStarted }, RFC 3339 texts; an instance added or started here gets the time of
// now), its "sort" the table's order it keeps. With "trash: false" nothing can go to the trash.
// A bulk action does its items one by one, each after "pace" milliseconds (by default in the
// next microtask; a function: once the promise it gives settles), and can be cancelled meanwhile.
// "link" is the link of the picker's window (none: GetLink fails, as in the home window),
// "linkRules" the rules that choose an instance for a link ([{ host, workspace, instance }]),
// "isDefaultBrowser" whether Lumoset is the desktop's default browser.
// A workspace's "remote" is its shared folder's link ({ url, user }, its password kept apart in
// "secrets" by workspace name); "secretStore" is true, or the message saving a password answers where
// no secret store runs (the address and the user are saved all the same). A shared workspace's
// "holders" are its instances another machine holds ({ name, host, user, since }), its "server"
// the instances on the server ({ name, version }), its "unsynced" those whose upload is pending;
// "remoteTest" is what TestWorkspaceRemote answers: null for success, else the failing message.
export function backend({
  workspaces = {},
  current = '',
  trash = true,
  pace = 0,
  link = '',
  linkRules = [],
  isDefaultBrowser = false,
  secretStore = true,
  remoteTest = null,
  secrets = {},
  // The archive the open dialog chooses (none: the dialog is closed), and what the manifests of
  // archives hold: { [path]: { browserType, arguments } }.
  importFile = null,
  archives = {},
} = {}) {
  const state = {
    secretStore,
    remoteTest,
    secrets: structuredClone(secrets),
    workspaces: structuredClone(workspaces),
    current,
    trash,
    link,
    linkRules: structuredClone(linkRules),
    isDefaultBrowser,
  }
  const curr = () => state.workspaces[state.current]
  const statusList = () =>
    curr().instances.map((name, i) => {
      const running = curr().running?.[name]
      const row = { name, running: !!running, pid: running ? (typeof running === 'number' ? running : 100 + i) : 0 }
      const heldBy = curr().occupied?.[name]
      return !running && heldBy !== undefined ? { ...row, heldBy } : row
    })
  // The backend's version grows whenever the list it would answer differs from the last one.
  const seen = { version: 0, text: null }
  // The list version grows only when the set of instances does.
  const seenList = { version: 0, text: null }
  const instanceSettings = () => (curr().instanceSettings ??= {})
  const details = () => (curr().details ??= {})
  const now = () => new Date().toISOString().replace(/\.\d+Z$/, 'Z')
  const started = (name) => {
    curr().running = { ...curr().running, [name]: true }
    details()[name] = { ...details()[name], lastStarted: now() }
    return ok()
  }
  // After a workspace is gone: when it was the current one, the first left becomes current.
  const removeWorkspace = (name) => {
    delete state.workspaces[name]
    if (state.current === name) state.current = Object.keys(state.workspaces).sort()[0] ?? ''
    return ok()
  }
  const removeInstance = (name) => {
    curr().instances = curr().instances.filter((n) => n !== name)
    delete details()[name]
    return ok()
  }
  // Every workspace's instances as the picker offers them: running first, then the most recently
  // started, those never started last.
  const pickList = () => {
    const list = []
    for (const [workspace, w] of Object.entries(state.workspaces)) {
      for (const name of w.instances) {
        list.push({
          workspace,
          name,
          remark: w.instanceSettings?.[name]?.remark ?? '',
          running: !!w.running?.[name],
          lastStarted: w.details?.[name]?.lastStarted ?? null,
        })
      }
    }
    const rank = (e) => [e.running ? 0 : 1, e.lastStarted === null ? 1 : 0, -(Date.parse(e.lastStarted) || 0)]
    return list.sort((a, b) => {
      const [x, y] = [rank(a), rank(b)]
      return x[0] - y[0] || x[1] - y[1] || x[2] - y[2]
    })
  }
  const events = { emit: () => {} }
  const running = new Set()
  const step = () =>
    typeof pace === 'function' ? pace() : pace > 0 ? new Promise((done) => setTimeout(done, pace)) : Promise.resolve()
  // A bulk action: every name is checked first, then the instances are done one by one with the
  // single operation, "InstancesProgress" sent at the beginning and as each item ends.
  const bulk = (action, one) => async (names) => {
    const run = { cancelled: false }
    running.add(run)
    const known = new Set(curr().instances)
    const items = names.map((name) => (known.has(name) ? null : { name, code: 1, msg: '实例不存在' }))
    let done = 0
    const progress = () => events.emit('InstancesProgress', { action, done, total: names.length })
    progress()
    try {
      for (let i = 0; i < names.length; i += 1) {
        if (items[i] === null) {
          if (!run.cancelled) await step()
          const { code, msg } = run.cancelled ? fail('已取消') : one(names[i])
          items[i] = { name: names[i], code, msg }
        }
        done += 1
        progress()
      }
    } finally {
      running.delete(run)
    }
    return ok(items)
  }
  // A shared instance only on the server is brought down first: it is here from then on.
  const StartInstance = (name) => {
    const onServer = curr().remote && (curr().server ?? []).some((entry) => entry.name === name)
    if (onServer && !curr().instances.includes(name)) curr().instances = [...curr().instances, name].sort()
    return started(name)
  }
  const StopInstance = (name) => {
    if (!curr().running?.[name]) return fail('实例未运行')
    delete curr().running[name]
    return ok()
  }
  const RestartInstance = started
  const DeleteInstance = (name) => (state.trash ? removeInstance(name) : fail('无法移到回收站'))
  return {
    state,
    connect: (emit) => {
      events.emit = emit
    },
    ListWorkspace: () => listing(Object.keys(state.workspaces)),
    GetCurrWorkspace: () => ok(state.current),
    SetCurrentWorkspace: (name) => {
      state.current = name
      return ok('')
    },
    AddWorkspace: (name) => {
      if (state.workspaces[name]) return fail('目录已存在')
      state.workspaces[name] = { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: [] }
      return ok()
    },
    LoadCurrWorkspaceConf: () =>
      ok({ browserPath: curr().browserPath, browserType: curr().browserType, workspace: state.current }),
    // The file dialog is the user's: the path shown is chosen again.
    SelectPath: (shown) => {
      curr().browserPath = shown
      return ok(shown)
    },
    ChangeBrowserType: (type) => {
      curr().browserType = type
      return ok('')
    },
    ListInstance: () => listing([...curr().instances]),
    AddInstance: (name) => {
      if (curr().instances.includes(name)) return fail('实例已存在')
      curr().instances.push(name)
      details()[name] = { created: now(), lastStarted: null }
      return ok()
    },
    StartInstance,
    ListInstanceStatus: () => listing(statusList()),
    InstanceStatusChanges: (since) => {
      const list = statusList()
      const text = JSON.stringify([state.current, list])
      if (text !== seen.text) Object.assign(seen, { version: seen.version + 1, text })
      const names = JSON.stringify([state.current, curr().instances])
      if (names !== seenList.text) Object.assign(seenList, { version: seenList.version + 1, text: names })
      const changed = since !== seen.version
      return ok({
        version: seen.version,
        changed,
        list: changed && list.length ? list : null,
        listVersion: seenList.version,
      })
    },
    GetInstanceDebugAddress: (name) => {
      if (!curr().running?.[name]) return fail('实例未运行')
      const url = curr().addresses?.[name]
      return url ? ok({ port: Number(new URL(url).port), webSocketDebuggerUrl: url }) : fail('未开启自动化')
    },
    StopInstance,
    RestartInstance,
    DeleteInstance,
    PurgeInstance: removeInstance,
    StartInstances: bulk('start', StartInstance),
    StopInstances: bulk('stop', StopInstance),
    RestartInstances: bulk('restart', RestartInstance),
    DeleteInstances: bulk('delete', DeleteInstance),
    CancelInstances: () => {
      for (const run of running) run.cancelled = true
      return ok()
    },
    RenameInstance: (name, newName) => {
      curr().instances = curr().instances.map((n) => (n === name ? newName : n))
      for (const kept of [instanceSettings(), details()]) {
        if (kept[name]) {
          kept[newName] = kept[name]
          delete kept[name]
        }
      }
      return ok()
    },
    CreateInstanceShortcut: (name) => {
      if (!curr().instances.includes(name)) return fail('实例不存在')
      return ok(`/home/user/.local/share/applications/lumoset-${state.current}-${name}.desktop`)
    },
    LoadInstanceSettings: (name) => ok({ ...NO_SETTINGS, ...instanceSettings()[name] }),
    // The program's order: the profile, the automation port, the extra arguments, the proxy
    // (Firefox reads it from its profile), the start pages; the instance's own over the
    // workspace's.
    GetInstanceCommand: (name) => {
      if (!curr().instances.includes(name)) return fail('实例不存在')
      if (!curr().browserPath) return fail('请选择浏览器可执行路径')
      const own = { ...NO_SETTINGS, ...instanceSettings()[name] }
      const shared = { ...NO_SETTINGS, ...curr().settings }
      const pick = (key) => (own[key].length > 0 ? own[key] : shared[key])
      const dir = `/home/user/.local/share/lumoset/data/${state.current}/${name}`
      const firefox = curr().browserType === 'firefox'
      const argv = [curr().browserPath, ...(firefox ? ['--profile', dir] : [`--user-data-dir=${dir}`])]
      if (own.automation || shared.automation) {
        argv.push('--remote-debugging-port=0', ...(firefox ? [] : ['--remote-debugging-address=127.0.0.1']))
      }
      argv.push(...splitArgs(pick('args')))
      if (pick('proxy') && !firefox) argv.push(`--proxy-server=${pick('proxy')}`)
      argv.push(...pick('startUrls'))
      return ok(argv)
    },
    SaveInstanceSettings: (name, settings) => {
      instanceSettings()[name] = structuredClone(settings)
      return ok()
    },
    LoadWorkspaceSettings: () => {
      const { startUrls, proxy, args, automation, parallelStarts } = { ...NO_SETTINGS, parallelStarts: 4, ...curr().settings }
      return ok({ startUrls, proxy, args, automation, parallelStarts })
    },
    SaveWorkspaceSettings: (settings) => {
      const n = settings.parallelStarts
      if (n !== undefined && !(Number.isInteger(n) && n >= 1 && n <= 32)) return fail('同时启动数应为 1 到 32 之间的整数')
      curr().settings = structuredClone(settings)
      return ok()
    },
    ListInstanceDetails: () =>
      listing(
        curr().instances.map((name) => ({
          name,
          remark: instanceSettings()[name]?.remark ?? '',
          created: details()[name]?.created ?? null,
          lastStarted: details()[name]?.lastStarted ?? null,
        })),
      ),
    GetInstanceSort: () => ok(curr().sort ?? 'name'),
    SetInstanceSort: (sort) => {
      if (!['name', 'lastStarted', 'created'].includes(sort)) return fail('排序方式不合法')
      curr().sort = sort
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
    DeleteWorkspace: removeWorkspace,
    PurgeWorkspace: removeWorkspace,
    GetLink: () => (state.link ? ok({ url: state.link, host: new URL(state.link).hostname }) : fail('没有要打开的链接')),
    ListPickInstances: () => listing(pickList()),
    OpenPicked: (workspace, name, remember) => {
      if (!state.workspaces[workspace]?.instances.includes(name)) return fail('实例不存在')
      if (remember) state.linkRules.push({ host: new URL(state.link).hostname, workspace, instance: name })
      return ok()
    },
    OpenWithoutProfile: () => ok(),
    ClosePicker: () => ok(),
    ChooseImportFile: () => ok(importFile),
    // An archive not described is one of the workspace's type without arguments.
    InspectArchive: (path) =>
      ok(structuredClone(archives[path] ?? { browserType: curr()?.browserType ?? 'chrome', arguments: [] })),
    ListLinkRules: () =>
      listing(state.linkRules.map((rule) => ({ ...rule, exists: !!state.workspaces[rule.workspace]?.instances.includes(rule.instance) }))),
    SaveLinkRules: (rules) => {
      state.linkRules = rules.map(({ host, workspace, instance }) => ({ host, workspace, instance }))
      return ok()
    },
    SaveWorkspaceRemote: ({ url, user, password }) => {
      if (url === '') {
        delete curr().remote
        delete state.secrets[state.current]
        return ok()
      }
      if (!/^(https:\/\/|http:\/\/(127\.0\.0\.1|localhost)[:/])/.test(url)) return fail('服务器地址不合法')
      if (user === '') return fail('请填写服务器的用户名')
      // A password is kept for one address and user: a change drops it.
      const moved = curr().remote !== undefined && (curr().remote.url !== url || curr().remote.user !== user)
      const dropped = moved && state.secrets[state.current] !== undefined
      if (moved) delete state.secrets[state.current]
      curr().remote = { url, user }
      if (password === '') return dropped ? fail(PASSWORD_DROPPED) : ok()
      if (state.secretStore !== true) return fail(state.secretStore)
      state.secrets[state.current] = password
      return ok()
    },
    LoadWorkspaceRemote: () =>
      curr().remote ? ok({ ...curr().remote, hasPassword: state.secrets[state.current] !== undefined }) : ok(null),
    TestWorkspaceRemote: () => (!curr().remote ? fail('工作空间未关联共享文件夹') : state.remoteTest === null ? ok() : fail(state.remoteTest)),
    ListInstanceHolders: () => ok(curr().remote ? listing(curr().holders ?? []).data : null),
    ListInstanceSync: () => {
      if (!curr().remote) return ok(null)
      const server = new Map((curr().server ?? []).map(({ name, version }) => [name, version]))
      const names = [...new Set([...curr().instances, ...server.keys()])].sort()
      return listing(
        names.map((name) => {
          const here = curr().instances.includes(name)
          return {
            name,
            localVersion: here ? 1 : null,
            serverVersion: server.get(name) ?? null,
            unsynced: here && !!curr().unsynced?.includes(name),
            remoteOnly: !here,
            conflict: false,
            damaged: !!curr().damaged?.includes(name),
          }
        }),
      )
    },
    GetDefaultBrowser: () => ok({ isDefault: state.isDefaultBrowser }),
    SetDefaultBrowser: () => {
      state.isDefaultBrowser = true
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
