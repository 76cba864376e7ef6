import { vi } from 'vitest'

// Element Plus with its toasts and message boxes replaced by mocks the tests answer. A test file
// (in a folder of tests/) mocks the library with it before anything imports it:
//   vi.mock('element-plus', async (original) => (await import('../elementPlusMock')).mocked(original))
export async function mocked(importOriginal) {
  return {
    ...(await importOriginal()),
    ElMessage: { warning: vi.fn(), error: vi.fn(), success: vi.fn(), install: () => {} },
    ElMessageBox: { alert: vi.fn(), prompt: vi.fn(), confirm: vi.fn(), install: () => {} },
  }
}
