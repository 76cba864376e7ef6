// Whether a browser path and a type disagree, told as a start tells it: the path's file name
// names a known browser (the backend's table of names) of the other family of options than the
// type's. Chrome and Edge are one family; an unknown name (a wrapper) disagrees with nothing.
import { families, linuxPrograms, windowsSuffixes } from '../../api/browserNames'

// The type the path's name gives: first the Windows file names by their last characters,
// whatever the separators, then the Linux program names as the whole last path element; '' when
// none matches.
export function typeFromPath(path) {
  for (const [name, type] of windowsSuffixes) {
    if (path.endsWith(name)) return type
  }
  const last = path.slice(path.lastIndexOf('/') + 1)
  for (const [name, type] of linuxPrograms) {
    if (last === name) return type
  }
  return ''
}

export function typeDisagreesWithPath(path, type) {
  const named = families[typeFromPath(path ?? '')]
  const chosen = families[type]
  return Boolean(named) && Boolean(chosen) && named !== chosen
}
