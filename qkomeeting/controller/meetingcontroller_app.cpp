/*
 * Attaches the controller to an application manager and lets that manager drive meetings through a
 * small control object, m_appControl, which the controller owns. Requests come in through that
 * object and are passed to the owning controller with their strings converted. News goes the other
 * way as signals, from the controller to the manager's slots. Attaching a new manager first
 * releases the old one, and attaching null only releases.
 */
#include "meetingcontroller.h"

#include "velmoraappmanager.h"

#include <QDebug>

void MeetingController::AttachAppManager(VelmoraAppManager* manager)
{
    if (m_appManager) {
        // The old manager is cleared only while it still points at this controller's control
        // object, so one that has since been given another control keeps it.
        if (m_appManager->GetMeetingControl() == &m_appControl) {
            m_appManager->SetMeetingControl(nullptr);
            m_appManager->SetMeetingRoomWidget(nullptr);
        }
        disconnect(this, nullptr, m_appManager, nullptr);
    }
    m_appManager = manager;
    if (!manager)
        return;
    manager->SetMeetingControl(&m_appControl);
    manager->SetMeetingRoomWidget(m_pMeetingRoom);
    connect(this, &MeetingController::MeetingStarted, manager, &VelmoraAppManager::OnMeetingStarted);
    connect(this, &MeetingController::sigEndMeeting, manager, &VelmoraAppManager::OnMeetingEnded);
}

void MeetingController::AppControl::EnterMeeting(const QByteArray& meetingId, const QByteArray& nickName,
                                                 const QByteArray& pwd)
{
    m_owner.EnterMeeting(meetingId.toStdString(), nickName.toStdString(), pwd.toStdString());
}

void MeetingController::AppControl::StartMeeting(const QString& nickName, const QString& pwd, int scope,
                                                 QWidget* parent, bool micOn, bool camOn)
{
    QString name = nickName;
    QString password = pwd;
    m_owner.StartMeeting(name, password, scope, parent, micOn, camOn);
}

void MeetingController::AppControl::SetLogoutAfterMeeting(bool logout)
{
    m_owner.SetLogoutAfterMeeting(logout);
}

void MeetingController::AppControl::RunDetachedTask()
{
    MeetingController::RunDetachedTask();
}

QString MeetingController::AppControl::RoomExitNotice() const
{
    // Without a room the answer is a null QString, so the caller need not check for the room
    // first.
    IMeetingRoom* room = m_owner.GetMeetingRoom();
    return room ? room->GetExitNotice() : QString();
}
