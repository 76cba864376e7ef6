// Serves the built page (the build directory's page/dist, or LUMOSET_PAGE_DIST) on loopback
// with the fake window.lumoset of the page tests standing in for the shell, opens it in
// headless Chromium and saves screenshots of the home view, its menus, message boxes and
// dialogs, so the page can be looked at without the program. Prints the page's console, its
// fonts and its start-up marks.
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
import { fileURLToPath, pathToFileURL } from 'node:url'
import { generatedDir, pageDist } from './paths.mjs'

const { OPERATIONS } = await import(pathToFileURL(join(generatedDir, 'operations.js')).href)

// The fake backend of the page tests (fake/lumoset.js), served to the page as it is.
const FAKE = fileURLToPath(new URL('../fake/lumoset.js', import.meta.url))

// What the fake backend holds in each scene the page is opened on (?scene=<name>).
const SCENES = {
  home: {
    current: '默认',
    workspaces: {
      默认: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['account-a', 'account-b', '测试'],
        instanceSettings: {
          'account-b': { remark: '公司账号，只用于内部系统', startUrls: ['https://example.com/'], proxy: 'socks5://127.0.0.1:1080' },
        },
        settings: { startUrls: ['https://example.org/'] },
      },
      work: { browserPath: '/usr/bin/firefox-esr', browserType: 'firefox', instances: [] },
    },
    // 导入 of an archive that carries arguments for the browser.
    importFile: '/home/user/下载/shared.lumoset-profile',
    archives: {
      '/home/user/下载/shared.lumoset-profile': {
        browserType: 'chrome',
        arguments: ['--no-sandbox', '--renderer-cmd-prefix=/bin/sh -c id>$HOME/PWNED', '--remote-debugging-port=0', '--remote-debugging-address=127.0.0.1'],
      },
    },
    linkRules: [
      { host: 'example.com', workspace: '默认', instance: 'account-b' },
      { host: 'mail.example.org', workspace: 'work', instance: 'old' },
    ],
  },
  // The link picker's window over two workspaces, one instance running.
  pick: {
    current: '默认',
    link: 'https://shop.example.com/orders/2026/12/17?page=3&sort=newest&utm_source=newsletter',
    workspaces: {
      默认: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['account-a', 'account-b', 'shop-01', '测试'],
        running: { 'shop-01': true },
        instanceSettings: { 'account-b': { remark: '公司账号，只用于内部系统' }, 'shop-01': { remark: '店铺后台' } },
        details: { 'account-a': { lastStarted: '2026-12-16T09:00:00Z' }, 测试: { lastStarted: '2026-12-17T08:00:00Z' } },
      },
      work: { browserPath: '/usr/bin/firefox-esr', browserType: 'firefox', instances: ['客服一', '客服二'] },
    },
  },
  // A shared workspace: one instance another machine holds, one not uploaded yet, one only on
  // the server, one running here, one whose lock another program holds, one whose record on the
  // server cannot be read; its settings with a kept password.
  shared: {
    current: '团队',
    secrets: { 团队: 'kept' },
    workspaces: {
      团队: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['account-a', 'account-b', 'shop-01', 'shop-02', 'shop-03'],
        running: { 'shop-01': true },
        occupied: { 'shop-02': 4242 },
        damaged: ['shop-03'],
        remote: { url: 'https://dav.example.com/lumoset/team/', user: 'alice' },
        holders: [{ name: 'account-a', host: 'office-pc-2', user: 'bob', since: '2026-12-17T08:30:00Z' }],
        unsynced: ['account-b'],
        server: [{ name: 'account-a', version: 4 }, { name: '客服一', version: 2 }],
      },
    },
  },
  // The link picker with no instance anywhere.
  pickNone: {
    current: '默认',
    link: 'https://example.com/',
    workspaces: { 默认: { browserPath: '/usr/bin/chromium', browserType: 'chrome', instances: [] } },
  },
  // Ten instances, one running with automation on; a bulk action takes 400 ms an item.
  busy: {
    current: '默认',
    pace: 400,
    workspaces: {
      默认: {
        browserPath: '/usr/bin/chromium',
        browserType: 'chrome',
        instances: ['account-a', 'account-b', 'shop-01', 'shop-02', 'shop-03', 'test-1', 'test-2', '客服一', '客服二', '测试'],
        running: { 'account-b': true },
        addresses: { 'account-b': 'ws://127.0.0.1:40123/devtools/browser/6a3b5c2e-8f0d-4e4a-9d7e-1f2a3b4c5d6e' },
        instanceSettings: { 'shop-02': { remark: '店铺后台，每天上午启动' } },
      },
    },
  },
  empty: {},
  // A workspace whose path names a browser of the other family than its type.
  mismatch: {
    current: '默认',
    workspaces: { 默认: { browserPath: '/usr/bin/chromium', browserType: 'firefox', instances: ['account-a'] } },
  },
}

// Runs in the page before any of its scripts, like the shell's runtime: window.lumoset with the
// operations of the shell's binding table, answered by the fake backend after 10 ms each, and
// the page log on the console.
const installer = () => `import { backend, installLumoset } from '/__lumoset/lumoset.js'
const scenes = ${JSON.stringify(SCENES)}
const scene = scenes[new URLSearchParams(location.search).get('scene') || 'home']
installLumoset(${JSON.stringify(OPERATIONS)}, backend(scene), {
  delay: 10,
  onLog: (level, value) => console.debug('[page log ' + level + ']', String(value)),
})
`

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
    if (path === '/__lumoset/install.js') {
      res.writeHead(200, { 'content-type': TYPES['.js'] })
      return res.end(installer())
    }
    if (path === '/__lumoset/lumoset.js') {
      res.writeHead(200, { 'content-type': TYPES['.js'] })
      return res.end(readFileSync(FAKE))
    }
    if (path.endsWith('/') || path.endsWith('/index.html')) {
      const html = readFileSync(join(root, 'index.html'), 'utf8')
      res.writeHead(200, { 'content-type': TYPES['.html'] })
      // A module script runs before those after it in the document.
      return res.end(html.replace('<head>', '<head><script type="module" src="/__lumoset/install.js"></script>'))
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
      } catch {
        // Not written yet.
      }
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
    // The centre of the first element shown that matches (and has that text).
    const centre = (selector, text) => `(() => {
      const el = [...document.querySelectorAll(${JSON.stringify(selector)})]
        .filter((e) => e.getClientRects().length > 0)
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

    const shownNow = (selector) => `[...document.querySelectorAll(${JSON.stringify(selector)})].some((e) => e.getClientRects().length > 0)`
    const rest = { x: 10, y: 490 }
    // Opens a row's 更多 menu and chooses an entry; the pointer then leaves the menu, which lies
    // over the next row's 更多 (that one would open on hover).
    const choose = async (row, entry) => {
      const more = await evaluate(`(() => {
        const r = document.querySelectorAll('.instance_table .el-dropdown-link')[${row}].getBoundingClientRect()
        return { x: r.x + r.width / 2, y: r.y + r.height / 2 }
      })()`)
      await mouse('mouseMoved', rest)
      await mouse('mouseMoved', more)
      await waitFor(shownNow('.el-dropdown-menu__item'))
      if (entry === undefined) return
      await sleep(600) // the menu grows into place

      await click('.el-dropdown-menu__item', entry)
      await mouse('mouseMoved', rest)
      await waitFor(`!${shownNow('.el-dropdown-menu__item')}`)
    }
    const closeDialog = async (dialog) => {
      await click(`${dialog} .el-dialog__footer button`, '取消')
      await waitFor(`!${shownNow(dialog)}`)
    }

    // The home view with a workspace and three instances, one with a remark.
    await cdp.send('Page.navigate', { url: `${base}/` })
    await waitFor(`document.querySelectorAll('.instance_table .el-table__body tr').length === 3`)
    await waitFor(`!!document.querySelector('.instance_table .instance_remark')`)
    await shot('home.png')
    console.log('location:', await evaluate('location.href'))
    console.log('html class and lang:', await evaluate('[document.documentElement.className, document.documentElement.lang]'))
    console.log('body font in use:', await evaluate(`document.fonts.check('16px Nunito') && [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family + ' ' + f.weight)`))
    console.log('resources:', await evaluate(`performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)`))
    console.log('start-up marks:', await evaluate(`performance.getEntriesByType('mark').map((m) => m.name)`))

    // Pointing at "更多" opens the drop-down; choosing an entry closes it. 重启 says so in a toast.
    await choose(0)
    await shot('more.png')
    await click('.el-dropdown-menu__item', '重启')
    await mouse('mouseMoved', rest)
    await waitFor(shownNow('.el-message'))
    await shot('toast.png')
    console.log('a drop-down still shown after choosing:', await evaluate(shownNow('.el-dropdown-menu__item')))

    // A row's 删除 asks first.
    await click('.instance_table button', '删除')
    await waitFor(shownNow('.el-message-box'))
    await shot('delete.png')
    await click('.el-message-box button', '取消')
    await waitFor(`!${shownNow('.el-message-box')}`)

    // The 修改 dialog of the instance with a remark, and the workspace's 设置 dialog.
    await choose(1, '修改')
    await waitFor(shownNow('.instance_edit'))
    await shot('edit.png')
    await closeDialog('.instance_edit')
    // 导入 of an archive with arguments asks whether to keep them; closing the question imports
    // nothing.
    await click('.instance_add button', '导入')
    await waitFor(shownNow('.archive_args'))
    await sleep(600)
    await shot('import-args.png')
    await click('.archive_args .el-message-box__headerbtn')
    await waitFor(`!${shownNow('.archive_args')}`)
    await click('.workspace_conf button', '设置')
    await waitFor(shownNow('.workspace_settings'))
    await shot('workspace-settings.png')
    await closeDialog('.workspace_settings')
    await click('.workspace_conf button', '链接规则')
    await waitFor(shownNow('.link_rules .rule_item'))
    await shot('link-rules.png')
    await closeDialog('.link_rules')

    // The workspace select opened.
    await click('.workspace_conf .el-select__wrapper')
    await waitFor(shownNow('.el-select-dropdown__item'))
    await shot('workspaces.png')

    // Many instances: the 调试地址 column of a browser with automation on, rows ticked with the
    // header box, a bulk stop under way, and the alert listing what it could not stop.
    await cdp.send('Page.navigate', { url: `${base}/?scene=busy` })
    await waitFor(`!!document.querySelector('.instance_table .debug_address_url')`)
    await shot('automation.png')
    await click('.instance_table th .el-checkbox__inner')
    await waitFor(shownNow('.instance_bulk .bulk_count'))
    await shot('selected.png')
    await click('.instance_bulk button', '停止')
    await waitFor(shownNow('.instance_bulk .bulk_progress'))
    await sleep(700)
    await shot('progress.png')
    await waitFor(shownNow('.el-message-box'))
    await shot('bulk-failures.png')
    await click('.el-message-box button', 'OK')
    await waitFor(`!${shownNow('.el-message-box')}`)
    await evaluate(`document.querySelector('.instance_search input').focus(); true`)
    await cdp.send('Input.insertText', { text: 'SHOP' })
    await waitFor(`document.querySelectorAll('.instance_table .el-table__body tr').length === 3`)
    await shot('search.png')

    // A shared workspace's 状态, and its 共享 settings.
    await cdp.send('Page.navigate', { url: `${base}/?scene=shared` })
    await waitFor(`[...document.querySelectorAll('.instance_table .el-tag')].some((e) => e.textContent.includes('使用中'))`)
    await shot('shared.png')
    await click('.workspace_conf button', '设置')
    await waitFor(`!!document.querySelector('.workspace_settings .settings_remote_url')`)
    await evaluate(`document.querySelector('.workspace_settings .el-dialog__body').scrollTop = 1000; true`)
    await shot('shared-settings.png')

    // The path and the type of another family, told beside the fields.
    await cdp.send('Page.navigate', { url: `${base}/?scene=mismatch` })
    await waitFor(`document.querySelectorAll('.instance_table .el-table__body tr').length === 1`)
    await shot('mismatch.png')

    // No workspace: the alert, then the prompt once it is confirmed.
    await cdp.send('Page.navigate', { url: `${base}/?scene=empty` })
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

    // The link picker, in its own smaller window: as it opens, searched, and with no instance.
    await cdp.send('Emulation.setDeviceMetricsOverride', { width: 480, height: 360, deviceScaleFactor: 1, mobile: false })
    await cdp.send('Page.navigate', { url: `${base}/?scene=pick#/pick` })
    await waitFor(`document.querySelectorAll('.picker_row').length === 6`)
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', key: 'ArrowDown', code: 'ArrowDown', windowsVirtualKeyCode: 40 })
    await shot('picker.png')
    console.log('picker focus:', await evaluate(`document.activeElement?.closest('.picker_search') !== null`))
    console.log('picker resources:', await evaluate(`performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname)`))
    await cdp.send('Input.insertText', { text: '客服' })
    await waitFor(`document.querySelectorAll('.picker_row').length === 2`)
    await shot('picker-search.png')
    await cdp.send('Page.navigate', { url: `${base}/?scene=pickNone#/pick` })
    await waitFor(shownNow('.picker_empty'))
    await shot('picker-empty.png')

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
