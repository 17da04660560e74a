/*
 * Registers the side panels' two Qt resource collections, once per process through a static local.
 */
#include "panelresources.h"

#include <QtGlobal>

// Stays at global scope because Q_INIT_RESOURCE cannot be used inside a namespace.
static void InitPanelResourcesOnce()
{
    Q_INIT_RESOURCE(meetingroom_chat);
    Q_INIT_RESOURCE(meetingroom_attendee);
}

void InitPanelResources()
{
    static const bool done = (InitPanelResourcesOnce(), true);
    (void)done;
}
