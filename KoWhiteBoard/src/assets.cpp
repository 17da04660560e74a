/*
 * Runs Qt's resource registration once per process, on the first call.
 */
#include "assets.h"

#include <QtGlobal>

void InitWhiteboardAssets()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(assets);
        return true;
    }();
    (void)done;
}
