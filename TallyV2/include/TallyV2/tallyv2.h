#pragma once

// The SQLite wrapper library over SQLCipher.
#include "TallyV2/sqlite3db.h"
#include "TallyV2/sqlite3error.h"
#include "TallyV2/sqlite3query.h"
