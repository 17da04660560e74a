// The tests' engine library: the engine over the device table a test names
// in KORTC_DEVICE_TABLE (none: the machine's devices).
#include "enginesettings.h"
#include "testsettings.h"

namespace kortc {

EngineSettings LibraryEngineSettings()
{
    EngineSettings settings = test::TestSettings();
    // A client's test names its table when it wants it, often after the engine started.
    settings.deviceTableSource = [] {
        const char* table = std::getenv("KORTC_DEVICE_TABLE");
        return std::string(table ? table : "");
    };
    return settings;
}

} // namespace kortc
