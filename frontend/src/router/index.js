import { createRouter, createWebHashHistory } from 'vue-router'

const router = createRouter({
  history: createWebHashHistory(),
  routes: [
    { path: '/', redirect: '/main' },
    // Loaded on first use; the view's stylesheet is in place before its script runs.
    { path: '/main', component: () => import('../views/HomeView.vue') },
    // The window that asks which instance a link opens in; a chunk of its own, so it loads
    // nothing of the home view.
    { path: '/pick', component: () => import('../views/PickerView.vue') },
  ],
})

export default router
