import { NewerProfile, newerProfileRisk, newerProfileText as questionFor } from '../../api/messages'
import { callBackend } from '../../utils/callBackend'
import { confirmed } from '../../utils/deleteWithPurge'

// A start of a profile that a newer browser than the workspace's last wrote may lose data in
// the older one: the backend refuses it (NewerProfile, with the two versions), and the page
// asks the user before it starts it all the same with the operation's Force twin.

const QUESTION_OPTIONS = { confirmButtonText: '启动', cancelButtonText: '取消', type: 'warning' }

// The question for one profile, as the command line asks it.
export function newerProfileText({ profileVersion, browserVersion }) {
  return questionFor(profileVersion, browserVersion)
}

// The question for the items of a bulk start, each {name, profileVersion, browserVersion}: the
// one question's words around the list.
export function newerProfilesText(items) {
  const listed = items.map((item) => `${item.name} (${item.profileVersion})`).join('、')
  return `${items.length} 个实例的${NewerProfile}：${listed}${newerProfileRisk(items[0].browserVersion)}`
}

// Whether a bulk answer's item was refused for a newer profile.
export const refusedAsNewer = (item) => item.code !== 200 && item.msg === NewerProfile

export const askNewer = (text) => confirmed(text, '提示', QUESTION_OPTIONS)

// What callAsking settles with when the user declined the question.
export const DECLINED = Symbol('declined')

/**
 * Calls call(...args) as callBackend does; where it refuses for a newer profile, asks the
 * question and, confirmed, calls force(...args) the same way. Settles with the data of the call
 * that ran, or DECLINED; another failure is shown by callBackend and rejects.
 */
export async function callAsking(call, force, ...args) {
  let refusal = null
  const unlessNewer = async (...given) => {
    const answer = await call(...given)
    if (answer?.code === 200 || answer?.msg !== NewerProfile) return answer
    refusal = answer
    return { code: 200, msg: 'success', data: null }
  }
  const data = await callBackend(unlessNewer, ...args)
  if (!refusal) return data
  if (!(await askNewer(newerProfileText(refusal.data ?? {})))) return DECLINED
  return callBackend(force, ...args)
}
