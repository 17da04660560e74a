#pragma once
// Guests are free to make, so what they store costs the address that made
// them: every guest's logs and objects count against one total of that
// address (besides the guest's own allowance), and go with the guest when
// it is purged after its life.

#include "cloudstore.h"
#include "storedfiles.h"

#include <cstdint>
#include <string>

namespace localcloud {

class CloudServer;

namespace guests {

constexpr int kMaxStoredPerGuest = 1000; // names one guest's record keeps

// The address a request's new guest is counted by (its IPv6 /64, else its
// address; "local" for this machine's users).
std::string CreatorKey();
// Records in `batch` that guest `customer` was made by the request's address.
void RecordCreator(StoreBatch& batch, int64_t customer);
// Counts `bytes` of what `customer` stores (a log package or an object,
// by its stored name) against its maker's total when it is a guest; Ok for
// an account that is no guest.
enum class Kind { Log, Object };
files::Charged ChargeStored(CloudServer& cloud, int64_t customer, long long bytes, Kind kind, const std::string& name);
// Removes what guest `customer` stored and gives its bytes back to its
// maker's total (a guest's purge).
void RemoveStored(CloudServer& cloud, int64_t customer);

} // namespace guests
} // namespace localcloud
