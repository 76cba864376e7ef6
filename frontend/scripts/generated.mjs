// Runs before the page is built, tested or served: the page's API modules in generated/ are
// written by the C++ build from the shell's binding table, so without them there is nothing to
// import. Says so and fails, instead of leaving the bundler to report a missing import.
import { existsSync } from 'node:fs'
import { fileURLToPath } from 'node:url'

const dir = fileURLToPath(new URL('../generated/', import.meta.url))
if (!existsSync(`${dir}operations.js`)) {
  console.error(
    `frontend/generated/ has not been written yet: the page's API modules are generated from the\n` +
      `C++ binding table by the C++ build. Build first, from the repository's root:\n\n` +
      `    cmake --preset default && cmake --build --preset default -j2\n\n` +
      `(or only the generator: cmake --build --preset default --target lumoset_page_api_files).`,
  )
  process.exit(1)
}
