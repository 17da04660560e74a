/*
 * Registers the room controls' resources once per process, the common ones first; repeated calls
 * do nothing more.
 */
#include "roomcontrolsresources.h"

#include "commonresources.h"

#include <QtGlobal>

static void InitRoomControlsOnce()
{
    Q_INIT_RESOURCE(roomcontrols);
}

void InitRoomControlsResources()
{
    static const bool done = [] {
        InitCommonResources();
        InitRoomControlsOnce();
        return true;
    }();
    (void)done;
}
