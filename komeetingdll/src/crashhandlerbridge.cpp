#include "crashhandlerbridge.h"

#include <QtGlobal>

bool StartCrashHandler(const std::wstring&, const std::wstring&, int)
{
    // The crash handler library is not linked into this build yet.
    qWarning("[MID]crash handler library not available; running without a crash handler");
    return false;
}
