// The fake window.lumoset of fake/lumoset.js with every operation of the shell's binding
// table, as the page tests use it.
import { OPERATIONS } from '@generated/operations.js'
import { installLumoset as install } from '../fake/lumoset.js'

export { backend, deferred, fail, ok } from '../fake/lumoset.js'

export const installLumoset = (answers) => install(OPERATIONS, answers)
