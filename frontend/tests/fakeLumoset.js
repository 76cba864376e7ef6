// A stand-in for what the shell defines in the page: window.lumoset.main.<Service>.*
// for every operation of the shell's binding table (frontend/generated/operations.js,
// written by the C++ build) and window.lumoset.log.*. It records every call and log
// line and answers each operation, by its name, as the test says: a value, or a
// function of the arguments (which may throw or return a promise); an operation the
// test says nothing of answers ok().
import { OPERATIONS } from '../generated/operations.js'

export const ok = (data = null) => ({ code: 200, msg: 'success', data })
export const fail = (msg) => ({ code: 1, msg, data: null })

export function installLumoset(answers = {}) {
  const calls = []
  const log = []
  const main = {}
  for (const [service, operations] of Object.entries(OPERATIONS)) {
    main[service] = {}
    for (const op of Object.keys(operations)) {
      main[service][op] = (...args) => {
        calls.push([op, ...args])
        const answer = answers[op]
        return Promise.resolve().then(() =>
          typeof answer === 'function' ? answer(...args) : (answer ?? ok()),
        )
      }
    }
  }
  window.lumoset = {
    main,
    log: {
      info: (v) => log.push(['info', v]),
      warning: (v) => log.push(['warning', v]),
      error: (v) => log.push(['error', v]),
    },
  }
  return { calls, log, answers }
}

// Answers that behave like a small backend: workspaces with their browser settings
// and instances, and the current workspace.
export function backend({ workspaces = {}, current = '' } = {}) {
  const state = { workspaces: structuredClone(workspaces), current }
  const curr = () => state.workspaces[state.current]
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
    StartInstance: () => ok(),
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
