#pragma once
// How long a shared instance's lease lasts and how a failed upload is tried again. Constants;
// a test shortens them through the environment:
//   LUMOSET_SYNC_LEASE_SECONDS  the lease's timeout (at least 1, Apache's least); the
//                               supervisor's stalled requests give up at a third of it
//   LUMOSET_SYNC_RETRY_MS       the first wait before an upload is tried again
//   LUMOSET_SYNC_REQUEST_MS     the time a request of no file is given, and the base of a
//                               transfer's
#include <chrono>
#include <cstdint>

namespace lumoset {

inline constexpr char kLeaseSecondsVariable[] = "LUMOSET_SYNC_LEASE_SECONDS";
inline constexpr char kRetryVariable[] = "LUMOSET_SYNC_RETRY_MS";
inline constexpr char kRequestVariable[] = "LUMOSET_SYNC_REQUEST_MS";

struct SyncTiming {
  int leaseSeconds = 300;                          // the lock's timeout: five minutes
  std::chrono::milliseconds firstRetry{5000};      // doubled after each failure ...
  std::chrono::milliseconds longestRetry{300000};  // ... up to this
  int attempts = 10;                               // uploads tried before the supervisor gives up
  std::chrono::milliseconds watch{500};            // how often the browser is looked at
  std::chrono::seconds ownWait{30};                // a start waits this long for its own supervisor
  // A request of the supervisor's that moves no byte this long fails, well before the lease
  // runs out, so that the lease is renewed between the tries.
  std::chrono::seconds stall{30};
  // Every request's whole time, however slowly the server answers: a minute for one of no file
  // (a PROPFIND, a LOCK, a record), and for a transfer a minute more than its bytes take at
  // 16 KiB a second (a 200 MB profile: 3.5 hours), so that a server that drips ends a start.
  std::chrono::milliseconds request{60000};
  std::int64_t transferRate = 16 * 1024;

  // The lease is renewed at a third of its timeout.
  std::chrono::milliseconds renewal() const { return std::chrono::milliseconds(leaseSeconds * 1000 / 3); }
};

// The constants, or what the environment sets in their place.
SyncTiming syncTiming();

}  // namespace lumoset
