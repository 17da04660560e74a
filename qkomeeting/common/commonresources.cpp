/*
 * Registers this static library's Qt resources on the first call; the local static's one-time
 * initialisation turns later calls into no-ops.
 */
#include "commonresources.h"

#include <QtGlobal>

static void InitOnce()
{
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(dialog);
    Q_INIT_RESOURCE(component);
    Q_INIT_RESOURCE(login);
    Q_INIT_RESOURCE(mainui);
    Q_INIT_RESOURCE(meetingroomcontrols);
}

void InitCommonResources()
{
    static const bool done = [] {
        InitOnce();
        return true;
    }();
    (void)done;
}
