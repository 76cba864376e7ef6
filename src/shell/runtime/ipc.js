// The page side of the call mechanism: carries calls and page-log lines to the native side
// and settles each call's promise when its answer comes back.
//
// A call is posted to the "lumoset" message handler as
//   {"id":<number>,"name":"main.<Service>.<Operation>","args":[...]}
// and the native side answers by running window.__lumosetIPC.settle(answer) with
//   {"id":<number>,"result":<value>}  or  {"id":<number>,"error":"<text>"}.
// Page-log lines go to the "lumosetLog" handler as {"level":..,"message":"<text>"}.
(() => {
  'use strict';

  const pending = new Map();
  let lastId = 0;

  function post(handler, text) {
    window.webkit.messageHandlers[handler].postMessage(text);
  }

  function errorText(e) {
    return e && typeof e.message === 'string' ? e.message : String(e);
  }

  function call(name, args) {
    return new Promise((resolve, reject) => {
      lastId += 1;
      const id = lastId;
      let text;
      try {
        text = JSON.stringify({ id, name, args: Array.from(args) });
      } catch (e) {
        reject(errorText(e));
        return;
      }
      pending.set(id, { resolve, reject });
      try {
        post('lumoset', text);
      } catch (e) {
        pending.delete(id);
        reject(errorText(e));
      }
    });
  }

  function settle(answer) {
    const waiting = answer ? pending.get(answer.id) : undefined;
    if (!waiting) return;
    pending.delete(answer.id);
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) {
      waiting.reject(answer.error);
    } else {
      waiting.resolve(answer.result);
    }
  }

  function log(level, value) {
    try {
      post('lumosetLog', JSON.stringify({ level, message: String(value) }));
    } catch (e) {
      // The page log never fails the page.
    }
  }

  Object.defineProperty(window, '__lumosetIPC', {
    value: Object.freeze({ call, settle, log }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
