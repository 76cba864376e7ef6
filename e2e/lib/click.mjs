// Clicking the way a user does: only once the element is where it will stay and nothing lies
// over it. The view's popups, toasts and message boxes come and go with CSS transitions; a click
// sent while a dropdown is still growing into place, or while a toast is fading out above the
// target, lands on something else and the driver refuses it. Waiting for the same conditions
// the driver checks makes the click deterministic, and a target that stays covered fails with
// the name of what covers it.
import { waitUntil } from './wait.mjs';

// Answers '' when `element` can take a click now, else why not; `previous` is the box seen by the
// poll before, so that a moving element is not taken for a still one.
const PROBE = `
  const [element, previous] = arguments;
  const describe = (node) => node
    ? node.tagName.toLowerCase() + (node.id ? '#' + node.id : '')
      + (typeof node.className === 'string' && node.className ? '.' + node.className.trim().split(/\\s+/).join('.') : '')
    : 'nothing';
  if (!element.isConnected) return { why: 'removed from the page' };
  const box = element.getBoundingClientRect();
  const rect = [box.left, box.top, box.width, box.height];
  if (box.width === 0 || box.height === 0) return { why: 'no size', rect };
  if (!previous || previous.some((value, i) => value !== rect[i])) return { why: 'moving', rect };
  const moving = document.getAnimations().filter((animation) =>
    animation.playState === 'running' && animation.effect?.getTiming().iterations !== Infinity);
  if (moving.length) return { why: 'animating: ' + describe(moving[0].effect?.target), rect };
  const x = Math.max(0, Math.min(innerWidth - 1, box.left + box.width / 2));
  const y = Math.max(0, Math.min(innerHeight - 1, box.top + box.height / 2));
  const hit = document.elementFromPoint(x, y);
  if (hit !== element && !element.contains(hit)) return { why: 'covered by ' + describe(hit), rect };
  return { why: '', rect };
`;

export async function clickWhenReachable(driver, element, what = 'the element') {
  if (!element) throw new Error(`${what} is not on the page`);
  let previous = null;
  let why = '';
  await waitUntil(async () => {
    const answer = await driver.executeScript(PROBE, element, previous);
    previous = answer.rect ?? null;
    why = answer.why;
    return why === '';
  }, { what: () => `${what} to be clickable (last seen: ${why})` });
  await element.click();
}
