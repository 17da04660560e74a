#pragma once
// Where the test programs replace the common library's process-wide clocks,
// program folder and launcher, and drop its address table. Each is defined in
// the library; only test programs declare it. An empty value brings back the
// real one.

#include "Common/logworker.h"
#include "Common/path.h"
#include "Common/tickcount.h"

#include <string>

namespace Util::Tick {
// The pool's and the logs' millisecond tick (the platform's own override is
// not seen here).
void OverrideTickSource(TickSource source);
} // namespace Util::Tick

namespace Util::Path {
// The module folder: a private folder of the test's.
void OverrideModuleFolder(const std::wstring& folder);
void OverrideShellLauncher(ShellLauncher launcher);
} // namespace Util::Path

namespace ServerConfig {
// The next call builds the table again from the switches.
void DropTable();
} // namespace ServerConfig

// The log packages' wall clock, in seconds since 1970.
void OverrideLogWorkerNow(CLogWorker::NowSource source);
