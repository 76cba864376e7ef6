// Runs a flow that nobody waits for: the listing after an instance is added, the reads after a
// listing, the step an answered prompt leads to. It starts at once, up to its first wait. Each
// of its backend steps goes through callBackend, which has shown and logged a failure by the
// time it rejects, or quietCall, which never fails; the flow stops at a failed step and nothing
// is left to do about it.
export function inBackground(flow) {
  const run = async () => {
    try {
      await flow()
    } catch {
      // Shown and logged by callBackend.
    }
  }
  run()
}
