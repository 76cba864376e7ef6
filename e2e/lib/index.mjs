// Helpers for end-to-end tests of the real program; see each module for details.
//
//   const sandbox = new Sandbox();              // empty working dir, XDG dirs, fake browsers
//   const session = await Session.open(sandbox); // the program under WebKitWebDriver
//   const home = new HomeView(session);          // the home view as a user sees it
//   ...
//   await session.close(); sandbox.cleanup();
//
//   const run = await DirectRun.start(sandbox);  // the program started directly
export { SCREEN, ensureDisplay } from './display.mjs';
export { HomeView } from './home.mjs';
export { Sandbox, shellQuote } from './sandbox.mjs';
export { BINARY, DirectRun, Session, runCommand } from './session.mjs';
export { waitUntil } from './wait.mjs';
export * as x11 from './x11.mjs';
