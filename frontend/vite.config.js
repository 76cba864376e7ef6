import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'

// The typeface ships in @fontsource/nunito under its own file name; the page
// publishes it under the name the stylesheet has always used.
const fontSource = 'nunito-latin-400-normal.woff2'
const fontName = 'assets/nunito-v16-latin-regular-[hash][extname]'

export default defineConfig({
  plugins: [vue()],
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The main script carries Vue, the router and the whole of Element Plus by design.
    chunkSizeWarningLimit: 1024,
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
  },
})
