// Element Plus as the page uses it: the components its templates name and the two services
// its scripts call, each installed as the whole library would install it, with the
// library's stylesheets for exactly those parts. The stylesheets come in the order of the
// library's complete stylesheet, so every rule keeps its place in the cascade. A component
// newly used in a template is added to both lists.
import 'element-plus/theme-chalk/base.css'
import 'element-plus/theme-chalk/el-badge.css'
import 'element-plus/theme-chalk/el-button-group.css'
import 'element-plus/theme-chalk/el-button.css'
import 'element-plus/theme-chalk/el-checkbox.css'
import 'element-plus/theme-chalk/el-descriptions.css'
import 'element-plus/theme-chalk/el-descriptions-item.css'
import 'element-plus/theme-chalk/el-dialog.css'
import 'element-plus/theme-chalk/el-dropdown-item.css'
import 'element-plus/theme-chalk/el-dropdown-menu.css'
import 'element-plus/theme-chalk/el-dropdown.css'
import 'element-plus/theme-chalk/el-form-item.css'
import 'element-plus/theme-chalk/el-form.css'
import 'element-plus/theme-chalk/el-input.css'
import 'element-plus/theme-chalk/el-input-number.css'
import 'element-plus/theme-chalk/el-message-box.css'
import 'element-plus/theme-chalk/el-message.css'
import 'element-plus/theme-chalk/el-overlay.css'
import 'element-plus/theme-chalk/el-scrollbar.css'
import 'element-plus/theme-chalk/el-select.css'
import 'element-plus/theme-chalk/el-switch.css'
import 'element-plus/theme-chalk/el-table-column.css'
import 'element-plus/theme-chalk/el-table.css'
import 'element-plus/theme-chalk/el-tag.css'
import 'element-plus/theme-chalk/el-tooltip.css'
import 'element-plus/theme-chalk/el-popper.css'
import 'element-plus/theme-chalk/el-progress.css'
import 'element-plus/theme-chalk/el-option.css'
import 'element-plus/theme-chalk/el-option-group.css'

import * as library from 'element-plus'

const parts = [
  library.ElButton,
  library.ElCheckbox,
  library.ElDescriptions,
  library.ElDescriptionsItem,
  library.ElDialog,
  library.ElDropdown,
  library.ElDropdownItem,
  library.ElDropdownMenu,
  library.ElForm,
  library.ElFormItem,
  library.ElIcon,
  library.ElInput,
  library.ElInputNumber,
  library.ElOption,
  library.ElOptionGroup,
  library.ElProgress,
  library.ElSelect,
  library.ElSwitch,
  library.ElTable,
  library.ElTableColumn,
  library.ElMessage,
  library.ElMessageBox,
]

// Installs them into the app as the whole library installs itself without options: each
// part's own install, and no configuration of its own.
export function installElementPlus(app) {
  for (const part of parts) app.use(part)
}
