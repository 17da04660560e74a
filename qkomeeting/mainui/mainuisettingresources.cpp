/*
 * Registers the mainuisetting resources on the first call and runs the common registration on
 * every call.
 */
#include "mainuisettingresources.h"

#include "commonresources.h"

#include <QtGlobal>

static void InitSettingOnce()
{
    Q_INIT_RESOURCE(mainuisetting);
}

void InitSettingResources()
{
    InitCommonResources();
    static const bool done = [] {
        InitSettingOnce();
        return true;
    }();
    (void)done;
}
