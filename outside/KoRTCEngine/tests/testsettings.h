#pragma once

// The settings of the engines the tests make in their own process: the device
// table the test named in KORTC_DEVICE_TABLE, the variable the peer program
// and the client's test engine read too. The shipped library reads none.
#include <cstdlib>

#include "engine.h"

namespace kortc::test {

inline EngineSettings TestSettings(int statsIntervalMs = Engine::kStatsIntervalMs)
{
    const char* table = std::getenv("KORTC_DEVICE_TABLE");
    return EngineSettings{statsIntervalMs, table ? table : "", {}};
}

} // namespace kortc::test
