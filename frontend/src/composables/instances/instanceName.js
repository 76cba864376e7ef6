// New names as the backend takes them, the same on every system so that a shared workspace's
// names exist on Windows too: not empty; no separator (/ or \), none of < > : " | ? *, no
// control character (U+0000-U+001F, U+007F-U+009F); no white space at either end (any Unicode
// white space, the ideographic space among it); no dot at the end; no Windows device name (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, alone or before an extension, in any case); not
// a name being unpacked ("<name>.partial-<digits>"). Names made before keep working: only a new
// name is checked.
// The control characters are what the rule refuses.
// eslint-disable-next-line no-control-regex
const FORBIDDEN = /[/\\<>:"|?*\u0000-\u001f\u007f-\u009f]/g
const WHITE = '\\t-\\r \\u0085\\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000'
const AT_AN_END = new RegExp(`^[${WHITE}]|[${WHITE}.]$`)
const AROUND = new RegExp(`^[${WHITE}]+|[${WHITE}.]+$`, 'g')
const DEVICE = /^(con|prn|aux|nul|conin\$|conout\$|com[0-9]|lpt[0-9]) *(\.|$)/i
const PARTIAL = /\.partial-[0-9-]+$/
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/

export function validInstanceName(name) {
  return (
    name !== '' &&
    !new RegExp(FORBIDDEN.source).test(name) &&
    !AT_AN_END.test(name) &&
    !DEVICE.test(name) &&
    !PARTIAL.test(name) &&
    !LONE_SURROGATE.test(name)
  )
}

// A name made valid from any text (a browser profile's name): separators, reserved and control
// characters become "_", white space and dots at its ends go, and a name that is still not
// valid becomes the fallback. Among the taken names it gets " 2", " 3", ... so that it is none
// of them.
export function suggestedName(text, taken, fallback = '导入') {
  let base = String(text ?? '')
    .replace(FORBIDDEN, '_')
    .replace(AROUND, '')
  if (!validInstanceName(base)) base = fallback
  let name = base
  for (let n = 2; taken.has(name); n += 1) name = `${base} ${n}`
  return name
}
