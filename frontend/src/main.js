// Marks the script's start before anything else runs.
import './startMark'

// Global stylesheet, in this order: the page's own rules, Element Plus's stylesheets for
// the parts the page uses, then its dark-theme variables (the document carries class "dark").
import './assets/main.css'
import { installElementPlus } from './elementPlus'
import 'element-plus/theme-chalk/dark/css-vars.css'

import { createApp } from 'vue'
import App from './App.vue'
import router from './router'
import { markOnce } from './utils/timeline'

const app = createApp(App)
installElementPlus(app)
app.use(router)
app.mount('#app')
markOnce('app mounted')
router.isReady().then(() => markOnce('route resolved'))
