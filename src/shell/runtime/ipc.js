// The page side of the call mechanism: carries calls and page-log lines to the native side
// and settles each call's promise when its answer comes back.
//
// A call is posted to the "lumoset" message handler as
//   {"id":<number>,"name":"main.<Service>.<Operation>","args":[...]}
// and the native side answers by running window.__lumosetIPC.settle(answer) with
//   {"id":<number>,"result":<value>}  or  {"id":<number>,"error":"<text>"}.
// Page-log lines go to the "lumosetLog" handler as {"level":..,"message":"<text>"}.
// WebKit gives each handler a channel of its own (window.webkit.messageHandlers); WebView2 has
// one (window.chrome.webview), which gets the object {"channel":"<handler>","text":"<text>"}.
// Events from the native side come as window.__lumosetIPC.emit("<event>", <data>) and go to
// every listener of that event, in the order they were added.
(() => {
  'use strict';

  const pending = new Map();
  const listeners = new Map();
  // Each load of the page numbers its calls from a point of its own: an answer still on its way
  // to a page whose process ended (the window loads the page again) settles no call of this one.
  let lastId = Math.floor(Math.random() * 2 ** 40);

  function post(handler, text) {
    const webview = window.chrome && window.chrome.webview;
    if (webview) {
      webview.postMessage({ channel: handler, text });
    } else {
      window.webkit.messageHandlers[handler].postMessage(text);
    }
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

  // Adds a listener of the event; answers the function that removes it again.
  function on(event, listener) {
    if (typeof listener !== 'function') throw new TypeError('the listener must be a function');
    const name = String(event);
    if (!listeners.has(name)) listeners.set(name, new Set());
    const entry = (data) => listener(data);
    listeners.get(name).add(entry);
    return () => listeners.get(name)?.delete(entry);
  }

  function emit(event, data) {
    for (const listener of [...(listeners.get(event) ?? [])]) {
      try {
        listener(data);
      } catch (e) {
        // One listener's failure is its own: the others still hear the event.
        log('error', `listener of ${event}: ${errorText(e)}`);
      }
    }
  }

  function log(level, value) {
    try {
      post('lumosetLog', JSON.stringify({ level, message: String(value) }));
    } catch {
      // The page log never fails the page.
    }
  }

  Object.defineProperty(window, '__lumosetIPC', {
    value: Object.freeze({ call, settle, log, on, emit }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
