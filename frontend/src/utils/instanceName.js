// Instance names as the backend takes them: one path element, neither "." nor "..", no NUL.
export function validInstanceName(name) {
  return name !== '' && name !== '.' && name !== '..' && !/[/\0]/.test(name)
}

// A name made valid from any text (a browser profile's name): separators and NUL become "_",
// blanks around it go, and a name that is still not valid becomes the fallback. Among the
// taken names it gets " 2", " 3", ... so that it is none of them.
export function suggestedName(text, taken, fallback = '导入') {
  let base = String(text ?? '')
    .replace(/[/\0]/g, '_')
    .trim()
  if (!validInstanceName(base)) base = fallback
  let name = base
  for (let n = 2; taken.has(name); n += 1) name = `${base} ${n}`
  return name
}
