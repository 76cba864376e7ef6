// Serves the built page (the build directory's page/dist, or LUMOSET_PAGE_DIST) on loopback with a small fake window.lumoset standing in
// for the shell, opens it in headless Chromium and saves screenshots, so the page can be
// looked at without the program. Prints the page's console and its fonts.
//
//   npm run build && npm run look -- [output directory]     (default /tmp/lumoset-look)
//
// Needs Debian's chromium (apt-get install chromium); nothing else depends on it.
import { spawn } from 'node:child_process'
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync, existsSync } from 'node:fs'
import { createServer } from 'node:http'
import { tmpdir } from 'node:os'
import { extname, join, normalize } from 'node:path'
import { setTimeout as sleep } from 'node:timers/promises'
import { pathToFileURL } from 'node:url'
import { generatedDir, pageDist } from './paths.mjs'

const { OPERATIONS } = await import(pathToFileURL(join(generatedDir, 'operations.js')).href)

// Runs in the page before any of its scripts, like the shell's runtime, with the operations of
// the shell's binding table; those it has no behaviour for answer ok().
function fakeRuntime(operations) {
  const scenario = new URLSearchParams(location.search).get('scenario') || 'home'
  const workspaces =
    scenario === 'empty'
      ? {}
      : {
          默认: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: ['account-a', 'account-b', '测试'] },
          work: { browserPath: '/usr/bin/firefox-esr', browserType: 'firefox', instances: [] },
        }
  const state = { workspaces, current: scenario === 'empty' ? '' : '默认' }
  const ok = (data = null) => ({ code: 200, msg: 'success', data })
  const fail = (msg) => ({ code: 1, msg, data: null })
  const curr = () => state.workspaces[state.current]
  const behaviour = {
    Greet: (name) => `Hello ${name}`,
    ListWorkspace: () => ok(Object.keys(state.workspaces)),
    GetCurrWorkspace: () => ok(state.current),
    SetCurrentWorkspace: (name) => ((state.current = name), ok()),
    AddWorkspace: (name) => {
      if (state.workspaces[name]) return fail('工作空间已存在')
      state.workspaces[name] = { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: [] }
      return ok()
    },
    LoadCurrWorkspaceConf: () => ok({ ...curr(), instances: undefined, workspace: state.current }),
    SelectPath: () => ok('/usr/bin/google-chrome'),
    ChangeBrowserType: (type) => ((curr().browserType = type), ok()),
    ListInstance: () => ok([...curr().instances]),
    AddInstance: (name) => (curr().instances.push(name), ok()),
    StartInstance: () => ok(),
  }
  const main = {}
  for (const [service, names] of Object.entries(operations)) {
    main[service] = {}
    for (const name of Object.keys(names)) {
      const op = behaviour[name] ?? (() => ok())
      main[service][name] = (...args) => new Promise((resolve) => setTimeout(() => resolve(op(...args)), 10))
    }
  }
  const line = (level) => (v) => console.debug(`[page log ${level}]`, String(v))
  window.lumoset = {
    main,
    log: { info: line('info'), warning: line('warning'), error: line('error') },
  }
}

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
}

function serve(root) {
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://localhost').pathname)
    if (path === '/__lumoset/fake.js') {
      res.writeHead(200, { 'content-type': TYPES['.js'] })
      return res.end(`(${fakeRuntime})(${JSON.stringify(OPERATIONS)})`)
    }
    if (path.endsWith('/') || path.endsWith('/index.html')) {
      const html = readFileSync(join(root, 'index.html'), 'utf8')
      res.writeHead(200, { 'content-type': TYPES['.html'] })
      return res.end(html.replace('<head>', '<head><script src="/__lumoset/fake.js"></script>'))
    }
    const file = join(root, normalize(path))
    if (!file.startsWith(root) || !existsSync(file)) {
      res.writeHead(404)
      return res.end()
    }
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' })
    res.end(readFileSync(file))
  })
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)))
}

// A minimal DevTools protocol client over one page's WebSocket.
function devtools(url) {
  const ws = new WebSocket(url)
  let next = 1
  const pending = new Map()
  const listeners = []
  ws.onmessage = ({ data }) => {
    const msg = JSON.parse(data)
    if (msg.id && pending.has(msg.id)) {
      const { resolve, reject } = pending.get(msg.id)
      pending.delete(msg.id)
      msg.error ? reject(new Error(msg.error.message)) : resolve(msg.result)
    } else if (msg.method) {
      for (const l of listeners) l(msg)
    }
  }
  const send = (method, params = {}) =>
    new Promise((resolve, reject) => {
      const id = next++
      pending.set(id, { resolve, reject })
      ws.send(JSON.stringify({ id, method, params }))
    })
  const opened = new Promise((resolve, reject) => {
    ws.onopen = resolve
    ws.onerror = reject
  })
  return { opened, send, on: (l) => listeners.push(l), close: () => ws.close() }
}

async function main() {
  const dist = pageDist
  const out = process.argv[2] ?? '/tmp/lumoset-look'
  mkdirSync(out, { recursive: true })
  const server = await serve(dist)
  const base = `http://127.0.0.1:${server.address().port}`
  const consoleLines = []
  const profile = mkdtempSync(join(tmpdir(), 'lumoset-look-'))
  const browser = spawn(
    'chromium',
    [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      `--user-data-dir=${profile}`,
      '--remote-debugging-port=0',
      '--window-size=800,500',
      'about:blank',
    ],
    { stdio: 'ignore' },
  )
  try {
    let port
    for (let i = 0; i < 100 && !port; i++) {
      await sleep(100)
      try {
        port = readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').split('\n')[0]
      } catch {}
    }
    const targets = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()
    const cdp = devtools(targets.find((t) => t.type === 'page').webSocketDebuggerUrl)
    await cdp.opened
    cdp.on(({ method, params }) => {
      if (method === 'Runtime.consoleAPICalled') {
        const text = params.args.map((a) => a.value ?? a.description ?? a.type).join(' ')
        consoleLines.push(`${params.type}: ${text}`)
      } else if (method === 'Runtime.exceptionThrown') {
        consoleLines.push(`exception: ${params.exceptionDetails.exception?.description ?? params.exceptionDetails.text}`)
      } else if (method === 'Log.entryAdded') {
        consoleLines.push(`${params.entry.level}: ${params.entry.text} ${params.entry.url ?? ''}`)
      }
    })
    await cdp.send('Runtime.enable')
    await cdp.send('Log.enable')
    await cdp.send('Page.enable')
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 800, height: 500, deviceScaleFactor: 1, mobile: false })

    const evaluate = async (expression) =>
      (await cdp.send('Runtime.evaluate', { expression, awaitPromise: true, returnByValue: true })).result.value
    const waitFor = async (expression) => {
      for (let i = 0; i < 100; i++) {
        if (await evaluate(expression)) return
        await sleep(100)
      }
      throw new Error(`timed out waiting for ${expression}`)
    }
    const shot = async (name) => {
      await evaluate('document.fonts.ready.then(() => true)')
      await sleep(600) // let transitions finish
      const { data } = await cdp.send('Page.captureScreenshot', { format: 'png' })
      writeFileSync(join(out, name), Buffer.from(data, 'base64'))
      console.log('saved', join(out, name))
    }
    const centre = (selector, text) => `(() => {
      const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
        .find((e) => ${JSON.stringify(text ?? '')} === '' || e.textContent.trim() === ${JSON.stringify(text ?? '')})
      if (!el) return null
      const r = el.getBoundingClientRect()
      return { x: r.x + r.width / 2, y: r.y + r.height / 2 }
    })()`
    const mouse = async (type, at) =>
      cdp.send('Input.dispatchMouseEvent', { type, x: at.x, y: at.y, button: 'left', clickCount: 1 })
    const click = async (selector, text) => {
      const at = await evaluate(centre(selector, text))
      if (!at) throw new Error(`nothing to click: ${selector} ${text ?? ''}`)
      await mouse('mouseMoved', at)
      await mouse('mousePressed', at)
      await mouse('mouseReleased', at)
    }

    // The home view with a workspace and three instances.
    await cdp.send('Page.navigate', { url: `${base}/` })
    await waitFor(`document.querySelectorAll('.instance_table .el-table__body tr').length === 3`)
    await shot('home.png')
    console.log('location:', await evaluate('location.href'))
    console.log('html class and lang:', await evaluate('[document.documentElement.className, document.documentElement.lang]'))
    console.log('body font in use:', await evaluate(`document.fonts.check('16px Nunito') && [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family + ' ' + f.weight)`))
    console.log('resources:', await evaluate(`performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)`))

    // Pointing at "更多" opens the drop-down; choosing an entry closes it and does nothing else.
    const more = await evaluate(centre('.el-dropdown-link'))
    await mouse('mouseMoved', more)
    await waitFor(`[...document.querySelectorAll('.el-dropdown-menu__item')].some((e) => e.offsetParent)`)
    await shot('more.png')
    await click('.el-dropdown-menu__item', '停止')
    // The entry lies over the next row's "更多": move away, or that one opens on hover.
    await mouse('mouseMoved', { x: 10, y: 490 })
    await sleep(800)
    console.log('a drop-down still shown after choosing:', await evaluate(`[...document.querySelectorAll('.el-dropdown-menu__item')].some((e) => e.offsetParent)`))
    await click('.instance_table button', '删除')

    // The workspace select opened.
    await click('.workspace_conf .el-select__wrapper')
    await waitFor(`[...document.querySelectorAll('.el-select-dropdown__item')].some((e) => e.offsetParent)`)
    await shot('workspaces.png')

    // No workspace: the alert, then the prompt once it is confirmed.
    await cdp.send('Page.navigate', { url: `${base}/?scenario=empty` })
    await waitFor(`!!document.querySelector('.el-message-box')`)
    await shot('no-workspace.png')
    await click('.el-message-box button', 'OK')
    await waitFor(`!!document.querySelector('.el-message-box input')`)
    await shot('add-workspace.png')
    await evaluate(`document.querySelector('.el-message-box input').focus(); true`)
    await cdp.send('Input.insertText', { text: 'first' })
    await click('.el-message-box button', '确定')
    await waitFor(`[...document.querySelectorAll('.workspace_conf .el-select__selected-item')].some((e) => e.textContent.trim() === 'first')`)
    await shot('after-add.png')

    cdp.close()
  } finally {
    console.log('console of the page:')
    for (const l of consoleLines) console.log('  ' + l)
    browser.kill()
    server.close()
    await sleep(300)
    rmSync(profile, { recursive: true, force: true })
  }
}

if (!globalThis.WebSocket) {
  const child = spawn(process.execPath, ['--experimental-websocket', ...process.argv.slice(1)], { stdio: 'inherit' })
  child.on('exit', (code) => process.exit(code ?? 1))
} else {
  await main()
}
