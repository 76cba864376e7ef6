// Pictures of the window compared with reference pictures kept in e2e/reference/<state>.png.
// Text edges may come out a shade different from one run to the next: pixelmatch's
// anti-aliasing detection leaves those pixels out, and a few more differing pixels are allowed.
// With LUMOSET_UPDATE_REFERENCES=1 the pictures taken become the new references instead.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import pixelmatch from 'pixelmatch';
import { PNG } from 'pngjs';
import { capture } from './x11.mjs';
import { waitUntil } from './wait.mjs';

export const REFERENCES = new URL('../reference/', import.meta.url).pathname;
const ARTIFACTS = new URL('../artifacts/look/', import.meta.url).pathname;

// How far two colours may be apart (0 to 1, in YIQ space) and still count as the same.
export const THRESHOLD = 0.1;
// How many pixels beyond the anti-aliased ones may differ.
export const ALLOWED_PIXELS = 20;

// The scene both the look test and look.mjs show: four instances, and the settings the first
// one is given in its 修改 dialog (a remark shown under its name).
export const SCENE_INSTANCES = ['work', 'personal', 'testing', 'shopping'];
export const SCENE_SETTINGS = {
  settings_remark: '公司账号，只用于内部系统',
  settings_start_urls: 'https://example.com/\nhttps://example.org/',
  settings_proxy: 'socks5://127.0.0.1:1080',
};

export const updating = () => process.env.LUMOSET_UPDATE_REFERENCES === '1';

function samePixels(a, b) {
  return a.width === b.width && a.height === b.height && a.data.equals(b.data);
}

// How many pixels of two pictures of one size are not exactly the same.
function changedPixels(a, b) {
  let changed = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    if (a.data.readUInt32BE(i) !== b.data.readUInt32BE(i)) changed += 1;
  }
  return changed;
}

// Whether something in the page is on its way somewhere: a CSS animation or transition that
// runs or is about to, or an element that a Vue transition is bringing in or taking out (its
// classes "…-enter-…" / "…-leave-…" come a frame before the CSS transition starts).
// Answered after two more frames of the page, so that the window has been drawn with what the
// page holds at that time: the window's contents follow the page a frame or more behind.
const MOVING = `
  const done = arguments[arguments.length - 1];
  const animations = document.getAnimations().filter((animation) =>
    (animation.playState === 'running' || animation.pending)
    && animation.effect?.getTiming().iterations !== Infinity);
  const moving = animations.length > 0 || !!document.querySelector('[class*="-enter-"], [class*="-leave-"]');
  requestAnimationFrame(() => requestAnimationFrame(() => done(moving)));`;

// How long the window has to show the same picture.
const STILL_MS = 700;

// The window once nothing moves in it: nothing moves in the page, and the pictures taken over
// STILL_MS are all the same. Answers the decoded picture.
export async function stillPicture(driver, windowId, what) {
  let last;
  let since;
  return waitUntil(async () => {
    if (await driver.executeAsyncScript(MOVING)) {
      last = undefined;
      return false;
    }
    const picture = PNG.sync.read(capture(windowId));
    if (last && samePixels(last, picture)) return Date.now() - since >= STILL_MS ? picture : false;
    last = picture;
    since = Date.now();
    return false;
  }, { timeout: 15000, interval: 100, what: `the window to hold still for the picture ${what}` });
}

// Compares a picture with the reference of `state`. Answers { differing, changed, failure }: how
// many pixels differ beyond anti-aliasing, how many are not exactly the same, and, when too many
// differ, what differs, the picture and a picture of the differences being left under
// e2e/artifacts/look/. Writes the reference instead when references are being updated.
export function compareWithReference(state, picture) {
  const reference = join(REFERENCES, `${state}.png`);
  if (updating()) {
    mkdirSync(REFERENCES, { recursive: true });
    writeFileSync(reference, PNG.sync.write(picture));
    return { differing: 0, changed: 0 };
  }
  mkdirSync(ARTIFACTS, { recursive: true });
  const keep = (suffix, png) => {
    const file = join(ARTIFACTS, `${state}${suffix}.png`);
    writeFileSync(file, PNG.sync.write(png));
    return file;
  };
  if (!existsSync(reference)) {
    return { failure: `${state}: no reference picture ${reference} (picture taken: ${keep('.actual', picture)})` };
  }
  const expected = PNG.sync.read(readFileSync(reference));
  if (expected.width !== picture.width || expected.height !== picture.height) {
    return {
      failure: `${state}: the picture is ${picture.width} × ${picture.height}, the reference `
        + `${expected.width} × ${expected.height} (picture taken: ${keep('.actual', picture)})`,
    };
  }
  const diff = new PNG({ width: picture.width, height: picture.height });
  const differing = pixelmatch(expected.data, picture.data, diff.data, picture.width, picture.height,
    { threshold: THRESHOLD });
  const changed = changedPixels(expected, picture);
  if (differing <= ALLOWED_PIXELS) return { differing, changed };
  return {
    differing,
    changed,
    failure: `${state}: ${differing} pixels differ (at most ${ALLOWED_PIXELS} may; `
      + `picture taken: ${keep('.actual', picture)}, differences: ${keep('.diff', diff)})`,
  };
}
