// Browsers tag their MutationObserver objects, so Vue leaves one stored in a ref
// unwrapped (Element Plus's table does this). happy-dom's has no tag, and its
// methods then fail when called through Vue's reactive proxy.
if (!Object.prototype.hasOwnProperty.call(MutationObserver.prototype, Symbol.toStringTag)) {
  Object.defineProperty(MutationObserver.prototype, Symbol.toStringTag, { value: 'MutationObserver' })
}
