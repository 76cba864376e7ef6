// The backend operations of HomeEvent, and the page log.
// The operations come from HomeEvent.js of the generated directory (@generated, see
// vite.config.js), which the C++ build writes from the shell's binding table
// (src/shell/bindings.cpp): one function per bound operation, passing on exactly the arguments
// it is given. A new operation needs no line here.

export * from '@generated/HomeEvent.js'

export function logInfo(value) {
  window.lumoset.log.info(value)
}

export function logWarning(value) {
  window.lumoset.log.warning(value)
}

export function logError(value) {
  window.lumoset.log.error(value)
}

// Listens to an event the backend sends the page; answers the function that stops listening.
export function onBackendEvent(event, listener) {
  return window.lumoset.events.on(event, listener)
}
