#pragma once

#include <QString>

#include <functional>

// The one web API request the core makes: the server's system configuration,
// of which it keeps the private room ranges. Returns the web API's result
// (0 = success) and fills `range` on success.
int FetchPrivateRoomRange(QString& range);
