import { reactive } from 'vue'
import { ChangeBrowserType, LoadCurrWorkspaceConf, SelectPath } from '../../api/home'
import { callBackend } from '../../utils/callBackend'
import { markOnce } from '../../utils/timeline'

// The current workspace's browser: the path of its program and its type.
export function useBrowserSettings() {
  const browser = reactive({
    path: '',
    type: '',

    async load() {
      const conf = await callBackend(LoadCurrWorkspaceConf)
      markOnce('answered LoadCurrWorkspaceConf')
      browser.path = conf.browserPath
      browser.type = conf.browserType
    },

    // The backend asks the user for the program, starting from the path shown, and answers
    // the path to show: the one chosen, or the one shown when nothing was.
    async selectPath() {
      browser.path = await callBackend(SelectPath, browser.path)
    },

    // The select shows the picked type already; a refused one stays shown, with the warning.
    async changeType(type) {
      if (!type) return
      await callBackend(ChangeBrowserType, type)
    },

    // The workspace is gone.
    clear() {
      browser.path = ''
      browser.type = ''
    },
  })
  return browser
}
