// Waiting for a condition instead of sleeping for a guessed time.

// Polls `probe` until it returns a value other than undefined, null or false, and answers that
// value. Fails after `timeout` ms with `what` (a text, or a function giving one at that time)
// and the last error the probe threw, if any.
export async function waitUntil(probe, { timeout = 15000, interval = 50, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value !== undefined && value !== null && value !== false) return value;
      lastError = undefined;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      const why = lastError ? `: ${lastError.message ?? lastError}` : '';
      const described = typeof what === 'function' ? what() : what;
      throw new Error(`timed out after ${timeout} ms waiting for ${described}${why}`);
    }
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}
