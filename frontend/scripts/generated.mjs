// Runs before the page is built, tested or served: the page's API modules are written by the
// C++ build from the shell's binding table into the build directory, so without them there is
// nothing to import. Says so and fails, instead of leaving the bundler to report a missing
// import.
import { existsSync } from 'node:fs'
import { join } from 'node:path'
import { generatedDir } from './paths.mjs'

const missing = ['operations.js', 'messages.js', 'browserNames.js'].filter((file) => !existsSync(join(generatedDir, file)))
if (missing.length > 0) {
  console.error(
    `${generatedDir} holds no ${missing.join(' or ')} yet: the page's API modules are generated\n` +
      `from the C++ binding table by the C++ build. Write them first, from the repository's root:\n\n` +
      `    cmake --preset default && cmake --build --preset default --target lumoset_page_api_files\n\n` +
      `(or build everything: cmake --build --preset default -j2). Another build directory is named\n` +
      `with LUMOSET_GENERATED_DIR.`,
  )
  process.exit(1)
}
