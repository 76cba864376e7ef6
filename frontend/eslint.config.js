// Lints the page and the repository's other JavaScript: the end-to-end tests (e2e/), the
// benchmarks' scripts (bench/), the shell's page scripts (src/shell/runtime/) and the shell's
// script tests (tests/*.mjs). `npm run lint` runs it from the repository's root:
//   eslint --max-warnings 0 --config frontend/eslint.config.js frontend e2e/*.mjs e2e/lib/*.mjs \
//     bench/*.mjs src/shell/runtime/*.js tests/*.mjs
// and fails on any warning as well.
// The patterns below hold from either directory.
import js from '@eslint/js'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'

export default [
  {
    ignores: ['**/node_modules/', '**/dist/', '**/build/', '**/artifacts/', '**/results/', '**/.tools/'],
  },
  js.configs.recommended,
  ...pluginVue.configs['flat/recommended'],
  {
    rules: {
      // These put line breaks between an element's tags and its content. Whitespace inside an
      // element is drawn: "<span>启动</span>" and a span whose text has a blank on each side are
      // drawn differently (the template compiler keeps such blanks as one space each). The
      // templates keep the whitespace they are drawn with.
      'vue/singleline-html-element-content-newline': 'off',
      'vue/multiline-html-element-content-newline': 'off',
    },
  },
  // The launch settings' fields and the shared folder's edit the form they are given, which the
  // dialog showing them holds for that purpose: the dialog reads it back when it saves.
  {
    files: ['**/components/instances/LaunchSettingsFields.vue', '**/components/sharing/SharedFolderFields.vue'],
    rules: { 'vue/no-mutating-props': 'off' },
  },
  // The page, its tests and its fake backend run in a browser (the tests in happy-dom).
  {
    files: ['**/*.vue', '**/src/**/*.js', '**/fake/**/*.js', '**/tests/**/*.js'],
    languageOptions: { globals: globals.browser },
  },
  // The shell's page scripts run before the page, as plain scripts.
  {
    files: ['**/shell/runtime/*.js'],
    languageOptions: { sourceType: 'script', globals: globals.browser },
  },
  // Node's: the scripts, the configurations, the end-to-end tests and the benchmarks.
  {
    files: ['**/*.mjs', '**/vite.config.js', '**/eslint.config.js'],
    languageOptions: { globals: globals.node },
  },
]
