// The backend operations of LinkPicker, the service of the window that asks which instance a
// link opens in (from LinkPicker.js of the generated directory, as home.js takes HomeEvent's).
// The home window binds it too: the 链接规则 dialog lists the instances it offers through it.
export * from '@generated/LinkPicker.js'
