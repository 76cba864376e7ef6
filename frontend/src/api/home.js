// The backend operations of HomeEvent that the page uses, and the page log.
// The shell defines window.lumoset before any page script runs; it is looked up
// at call time, so a missing binding fails the call that needs it and nothing else.

const homeEvent = () => window.lumoset.main.HomeEvent

export function ListWorkspace(...args) {
  return homeEvent().ListWorkspace(...args)
}

export function AddWorkspace(...args) {
  return homeEvent().AddWorkspace(...args)
}

export function GetCurrWorkspace(...args) {
  return homeEvent().GetCurrWorkspace(...args)
}

export function SetCurrentWorkspace(...args) {
  return homeEvent().SetCurrentWorkspace(...args)
}

export function LoadCurrWorkspaceConf(...args) {
  return homeEvent().LoadCurrWorkspaceConf(...args)
}

export function SelectPath(...args) {
  return homeEvent().SelectPath(...args)
}

export function ChangeBrowserType(...args) {
  return homeEvent().ChangeBrowserType(...args)
}

export function ListInstance(...args) {
  return homeEvent().ListInstance(...args)
}

export function AddInstance(...args) {
  return homeEvent().AddInstance(...args)
}

export function StartInstance(...args) {
  return homeEvent().StartInstance(...args)
}

export function ListInstanceStatus(...args) {
  return homeEvent().ListInstanceStatus(...args)
}

export function StopInstance(...args) {
  return homeEvent().StopInstance(...args)
}

export function RestartInstance(...args) {
  return homeEvent().RestartInstance(...args)
}

export function DeleteInstance(...args) {
  return homeEvent().DeleteInstance(...args)
}

export function PurgeInstance(...args) {
  return homeEvent().PurgeInstance(...args)
}

export function RenameInstance(...args) {
  return homeEvent().RenameInstance(...args)
}

export function logInfo(value) {
  window.lumoset.log.info(value)
}

export function logWarning(value) {
  window.lumoset.log.warning(value)
}

export function logError(value) {
  window.lumoset.log.error(value)
}
