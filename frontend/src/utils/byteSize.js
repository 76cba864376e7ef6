// A number of bytes as people read it: "512 B", "1.5 KB", "1.2 GB" (units of 1024, one
// decimal while under 100 of a unit, none after).
const UNITS = ['B', 'KB', 'MB', 'GB', 'TB']

export function byteSize(bytes) {
  let value = Number(bytes) || 0
  let unit = 0
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024
    unit += 1
  }
  if (unit === 0) return `${value} B`
  const shown = value < 100 ? value.toFixed(1).replace(/\.0$/, '') : String(Math.round(value))
  return `${shown} ${UNITS[unit]}`
}
