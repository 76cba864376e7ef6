import { ElMessage } from 'element-plus'
import { logError, logWarning } from '../api/home'

// How a value reads in a log line or a toast: a text as it is, an error object as
// "Name: message", a record as its JSON text, anything else by plain conversion.
export function toText(value) {
  if (typeof value === 'string') return value
  if (value instanceof Error) return String(value)
  if (value !== null && typeof value === 'object') {
    try {
      return JSON.stringify(value)
    } catch {
      return String(value)
    }
  }
  return String(value)
}

// A toast needs something to show; a value without its text shows its text form.
const textOr = (text, value) => (typeof text === 'string' ? text : toText(value))

/**
 * Calls one backend binding with its arguments and settles with the answer's data. Every call
 * of the page goes through here, but the quiet reads of quietCall below.
 * A failed answer (code other than 200) shows a warning toast with its msg, is logged
 * at warning level and rejects with the answer itself. Any other failure (the call
 * rejected, or the answer could not be read) shows an error toast, is logged at error
 * level and rejects with that failure. A binding that cannot even be called rejects
 * with its exception and nothing is shown or logged.
 */
export async function callBackend(call, ...args) {
  const pending = call(...args)
  let answer
  try {
    answer = await pending
    if (answer?.code == null) logError('响应结果格式错误: ' + toText(answer))
    // A missing answer fails here, reading its code, and is handled below.
    if (answer.code === 200) return answer.data
  } catch (failure) {
    ElMessage.error(textOr(failure?.message, failure))
    logError(toText(failure))
    throw failure
  }
  ElMessage.warning(textOr(answer.msg, answer))
  logWarning(toText(answer))
  throw answer
}

/**
 * The one other way to call the backend, for the reads whose failure the page does not show:
 * the running status, the remarks and the debugging addresses, each read again on the next
 * change anyway. Settles with { data } for a successful answer, and with null for anything
 * else (a failed answer, a rejected call, an answer that cannot be read, a binding that cannot
 * be called); never rejects, shows and logs nothing.
 */
export async function quietCall(call, ...args) {
  try {
    const answer = await call(...args)
    return answer?.code === 200 ? { data: answer.data } : null
  } catch {
    return null
  }
}

/**
 * One item of a list the page works through itself (deleting for good what the trash could not
 * take), or a call whose failures the page shows in its own way: settles with { code, msg } of
 * the answer (and its data when it succeeded), never rejects, and shows nothing, so that the
 * list's end reports all its failures at once. A failed answer is logged at warning level,
 * any other failure at error level and answered as code 1 with its text.
 */
export async function answerOf(call, ...args) {
  let answer
  try {
    answer = await call(...args)
  } catch (failure) {
    logError(toText(failure))
    return { code: 1, msg: textOr(failure?.message, failure) }
  }
  if (answer?.code === 200) return { code: 200, msg: answer.msg, data: answer.data }
  if (answer?.code == null) logError('响应结果格式错误: ' + toText(answer))
  else logWarning(toText(answer))
  return { code: 1, msg: textOr(answer?.msg, answer) }
}
