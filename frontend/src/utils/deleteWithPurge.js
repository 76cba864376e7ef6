import { ElMessage, ElMessageBox } from 'element-plus'
import { NoTrash } from '../api/messages'
import { callBackend } from './callBackend'

// Asks a question; true when it was confirmed.
export function confirmed(message, title, options) {
  return ElMessageBox.confirm(message, title, options).then(
    () => true,
    () => false,
  )
}

/**
 * Deletes something the user asked to delete: asks first, then it goes to the trash, or, where
 * the backend answers that there is none (NoTrash), for good after a second question that says
 * so. True once it is gone either way; false when a question was declined. Another failure is
 * shown by callBackend and rejects.
 *   what, name     what the questions call it: its kind ("实例", "工作空间") and its name
 *   warning        the rest of the first question, after the name ("" for none)
 *   remove, purge  the operations, each called with the name
 */
export async function deleteWithPurge({ what, warning = '', name, remove, purge }) {
  const sure = await confirmed(`确定删除${what} ${name}？${warning}`, '提示', {
    confirmButtonText: '删除',
    cancelButtonText: '取消',
    type: 'warning',
  })
  if (!sure) return false
  try {
    await callBackend(remove, name)
    ElMessage.success('已删除')
    return true
  } catch (answer) {
    if (answer?.msg !== NoTrash) throw answer
  }
  const purgeSure = await confirmed(`回收站不可用，是否永久删除${what} ${name}？此操作无法撤销。`, '永久删除', {
    confirmButtonText: '永久删除',
    cancelButtonText: '取消',
    type: 'error',
  })
  if (!purgeSure) return false
  await callBackend(purge, name)
  ElMessage.success('已永久删除')
  return true
}
