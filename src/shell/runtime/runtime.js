// Defines what the page uses of the shell:
//   window.lumoset.main.<Service>.<Operation>(...args) -> Promise, one per bound operation;
//   window.lumoset.log.info(v), .warning(v), .error(v), which send one page-log line and
//   return nothing;
//   window.lumoset.events.on(event, listener) -> a function that removes the listener again;
//   the listener gets the data of each such event the native side sends.
// The shell serves this file with the table of bound operations placed before it as
// window.__lumosetBindings = {"main":{"App":["Greet"],...}}.
(() => {
  'use strict';

  const ipc = window.__lumosetIPC;
  const table = window.__lumosetBindings || {};
  const lumoset = {};

  for (const [group, services] of Object.entries(table)) {
    const groupObject = {};
    for (const [service, operations] of Object.entries(services)) {
      const serviceObject = {};
      for (const operation of operations) {
        const name = `${group}.${service}.${operation}`;
        serviceObject[operation] = (...args) => ipc.call(name, args);
      }
      groupObject[service] = Object.freeze(serviceObject);
    }
    lumoset[group] = Object.freeze(groupObject);
  }

  lumoset.log = Object.freeze({
    info(value) { ipc.log('info', value); },
    warning(value) { ipc.log('warning', value); },
    error(value) { ipc.log('error', value); },
  });

  lumoset.events = Object.freeze({
    on(event, listener) { return ipc.on(event, listener); },
  });

  window.lumoset = Object.freeze(lumoset);
})();
