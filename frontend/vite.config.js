import { defineConfig, searchForWorkspaceRoot } from 'vite'
import vue from '@vitejs/plugin-vue'
import { generatedDir, pageDist } from './scripts/paths.mjs'

// The typeface ships in @fontsource/nunito under its own file name; the page
// publishes it under the name the stylesheet has always used.
const fontSource = 'nunito-latin-400-normal.woff2'
const fontName = 'assets/nunito-v16-latin-regular-[hash][extname]'

// The home view is its own chunk, loaded when the router resolves its route. The document
// names it (and its stylesheet) from the start, so the web view fetches it while the main
// script is still being run instead of after.
function preloadView(view) {
  return {
    name: 'lumoset-preload-view',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(html, { bundle }) {
        const chunk = Object.values(bundle ?? {}).find(
          (c) => c.type === 'chunk' && c.facadeModuleId?.endsWith(view),
        )
        if (!chunk) throw new Error(`no chunk for ${view}`)
        return [
          { tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${chunk.fileName}` }, injectTo: 'head' },
          ...[...(chunk.viteMetadata?.importedCss ?? [])].map((css) => ({
            tag: 'link',
            attrs: { rel: 'preload', as: 'style', crossorigin: true, href: `/${css}` },
            injectTo: 'head',
          })),
        ]
      },
    },
  }
}

export default defineConfig({
  plugins: [vue(), preloadView('/src/views/HomeView.vue')],
  base: '/',
  // The page's API modules, written by the C++ build into its build directory.
  resolve: { alias: { '@generated': generatedDir } },
  server: { fs: { allow: [searchForWorkspaceRoot(process.cwd()), generatedDir] } },
  build: {
    outDir: pageDist,
    emptyOutDir: true,
    rolldownOptions: {
      output: {
        assetFileNames(asset) {
          return asset.names.includes(fontSource) ? fontName : 'assets/[name]-[hash][extname]'
        },
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['tests/**/*.test.js'],
    setupFiles: ['tests/setup.js'],
    restoreMocks: true,
    // A case's time limit catches one that never ends; no case is timed for speed. The test
    // command runs these beside the end-to-end tests at the lowest priority, where a case may
    // wait a while for a core.
    testTimeout: 30000,
    hookTimeout: 30000,
  },
})
