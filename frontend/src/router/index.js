import { createRouter, createWebHashHistory } from 'vue-router'

const router = createRouter({
  history: createWebHashHistory(),
  routes: [
    { path: '/', redirect: '/main' },
    // Loaded on first use; the view's stylesheet is in place before its script runs.
    { path: '/main', component: () => import('../views/HomeView.vue') },
  ],
})

export default router
