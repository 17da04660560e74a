#pragma once

// The thin SQLite wrapper library: a connection and its statements.
#include "MySqlite/dbsqlite.h"
#include "MySqlite/sqlstatement.h"
