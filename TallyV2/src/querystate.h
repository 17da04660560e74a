#pragma once

#include "TallyV2/sqlite3query.h"

#include <sqlite3.h>

namespace xdb {

// What copies of one query share: the statement and its row position.
struct CSqlite3Query::State {
    sqlite3_stmt* stmt = nullptr;
    bool eof = false;     // no current row
    bool stepped = false; // the first step after the prepare is made
    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() { sqlite3_finalize(stmt); }
};

} // namespace xdb
