// Marks the script's start before anything else runs.
import './startMark'

// Global stylesheet, in this order: the page's own rules, the whole Element Plus
// stylesheet, then its dark-theme variables (the document carries class "dark").
import './assets/main.css'
import 'element-plus/dist/index.css'
import 'element-plus/theme-chalk/dark/css-vars.css'

import { createApp } from 'vue'
import ElementPlus from 'element-plus'
import App from './App.vue'
import router from './router'
import { markOnce } from './utils/timeline'

const app = createApp(App)
app.use(ElementPlus)
app.use(router)
app.mount('#app')
markOnce('app mounted')
router.isReady().then(() => markOnce('route resolved'))
