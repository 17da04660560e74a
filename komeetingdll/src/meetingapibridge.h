#pragma once

#include <QString>

#include <functional>

// The one web API request the core makes: the server's system configuration,
// of which it keeps the private room ranges. Returns the web API's result
// (0 = success) and fills `range` on success.
int FetchPrivateRoomRange(QString& range);

// Tests replace the request; an empty function restores the real one.
#ifdef KOMEETINGDLL_TEST_HOOKS
void SetPrivateRoomRangeSourceForTesting(std::function<int(QString&)> source);
#endif // KOMEETINGDLL_TEST_HOOKS
