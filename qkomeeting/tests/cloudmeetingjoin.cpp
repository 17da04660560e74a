#include "cloudmeetingjoin.h"
#include "openmeeting.h"

#include "ckosignallistener.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "meetingcontrolleraccess.h"
#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>

bool CloudMeetingJoin::PutRunningMeeting(localcloud::LocalCloudScript& script, const std::string& meetingId,
                                         const std::string& theme, bool firstAttendeeHosts)
{
    const QString ranges = QStringLiteral(R"([{"f":912000000,"t":912999999}])");
    CGlobal::Instance().SetSignalSysCfgPrivateRoomRangeJson(ranges);
    if (auto config = script.get("config", "sys")) {
        (*config)["private_room_range"] = ranges.toStdString();
        if (!script.put("config", "sys", *config))
            return false;
    }
    Json::Value m = openmeeting::Record(meetingId, theme);
    m["first_attendee_hosts"] = firstAttendeeHosts;
    return openmeeting::Put(script, m);
}

CloudMeetingJoin::CloudMeetingJoin(localcloud::LocalCloudScript& script, const std::string& meetingId,
                                   const std::string& theme)
{
    if (!PutRunningMeeting(script, meetingId, theme))
        return;

    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    CKoSignalHelper::GetInstance().SetListener(listener->Listener());
    CKoAccountHelper::GetInstance().SetListener(listener->Listener());
    m_controller = MeetingController::GetInstance();
    MeetingControllerTestAccess::StopTimer(*m_controller);
    MeetingControllerTestAccess::SetAppExit(*m_controller, [] {});
    m_controller->SetMeetingRoomFactory([this] {
        m_room = new RecordingRoom;
        return m_room.data();
    });
    m_ok = true;
}

CloudMeetingJoin::~CloudMeetingJoin()
{
    if (m_ok) {
        CKoSignalHelper::GetInstance().LeaveMeetingReq();
        emit QGlobalData::Instance()->sigExitMeetingRoom(0);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SpinUntil([] { return false; }, 300);
        komeeting_test::WaitForSysConfigStore();
        m_controller->SetMeetingRoomFactory(nullptr);
    }
    delete m_room.data();
    CKoSignalHelper::GetInstance().SetListener(nullptr);
    CKoAccountHelper::GetInstance().SetListener(nullptr);
}
