// Where the page finds what the C++ build writes, and where its own build goes: both under the
// CMake build directory, so that two presets build side by side. The C++ build names them
// through the environment; without it, the default preset's directory is meant.
//   LUMOSET_GENERATED_DIR  the page's API modules (operations.js, <Service>.js, messages.js)
//   LUMOSET_PAGE_DIST      the built page (index.html, assets/)
import { fileURLToPath } from 'node:url'
import { resolve } from 'node:path'

const frontend = fileURLToPath(new URL('..', import.meta.url))
const defaultPage = resolve(frontend, '../build/default/page')

export const generatedDir = resolve(process.env.LUMOSET_GENERATED_DIR || resolve(defaultPage, 'generated'))
export const pageDist = resolve(process.env.LUMOSET_PAGE_DIST || resolve(defaultPage, 'dist'))
