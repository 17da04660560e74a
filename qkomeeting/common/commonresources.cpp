#include "commonresources.h"

#include <QtGlobal>

static void InitOnce()
{
    Q_INIT_RESOURCE(common);
    Q_INIT_RESOURCE(dialog);
    Q_INIT_RESOURCE(component);
}

void InitCommonResources()
{
    static const bool done = [] {
        InitOnce();
        return true;
    }();
    (void)done;
}
