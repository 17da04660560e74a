/*
 * Registers the settings windows' style sheets once, after the pictures they name, and gives a
 * choice box its own frameless list popup.
 */
#include "meetingsettingsresources.h"

#include "meetingroomcombox.h"
#include "roomcontrolsresources.h"

#include <QListView>
#include <QtGlobal>

static void InitMeetingSettingsOnce()
{
    Q_INIT_RESOURCE(meetingsettings);
}

void InitMeetingSettingsResources()
{
    static const bool done = [] {
        // The pictures the sheets name come with the room controls.
        InitRoomControlsResources();
        InitMeetingSettingsOnce();
        return true;
    }();
    (void)done;
}

void GiveSettingsPopupView(MeetingRoomCombox* box)
{
    box->setView(new QListView(box));
    // Fetched after setView, because the flags belong to the window that holds the new list.
    QWidget* popup = box->view()->window();
    popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    popup->setAttribute(Qt::WA_TranslucentBackground);
    box->setAttribute(Qt::WA_NoMousePropagation);
}
