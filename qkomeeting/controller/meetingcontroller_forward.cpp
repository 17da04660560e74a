// Meeting-information changes and discussion-group notices, forwarded to the
// room window when it can take them, else tried once more after a wait (the
// join broadcast up to five more times). A deferred try keeps its own copy
// of the message's holder, so the record lives exactly as long as needed.
#include "meetingcontroller.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>
#include <platform/time.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <komeetingdll/outsidejson.h>

namespace {

// The message carries the record as a pointer inside an integer. It may be used only while a copy
// of the payload is held, which is why the deferred try captures the payload and not the record.
const stMsgContent* RecordOf(const KoMsgPayload& payload)
{
    return reinterpret_cast<const stMsgContent*>(payload.wParam());
}

QString ParamOf(const stMsgContent& r)
{
    return QString::fromStdString(r.event_param);
}

} // namespace

// Wait before the second try, in milliseconds, or -1 for a message that is not forwarded. It must
// list the same messages as ForwardToRoom: one missing here would be scheduled with -1, one
// missing there would be dropped after its wait.
int MeetingController::ForwardWaitMs(int msg)
{
    switch (msg) {
    case WM_SIGNAL_NICKNAME_CHANGED:
        return 2000;
    case WM_SIGNAL_DISCUSS_013600:
        return 300;
    case WM_SIGNAL_ASSIGN_HOST:
    case WM_SIGNAL_MEETING_PRIVILEGE_010102:
    case WM_SIGNAL_DISCUSS_013610:
    case WM_SIGNAL_DISCUSS_013620:
    case WM_SIGNAL_DISCUSS_013630:
    case WM_SIGNAL_START_DISCUSSION:
        return 1000;
    default:
        return -1;
    }
}

// Unpacks the record into the room call that fits the message. It returns false when there is no
// room, no record or no matching message, and the room is then left untouched.
bool MeetingController::ForwardToRoom(IMeetingRoom* room, const KoMsgPayload& payload)
{
    const stMsgContent* r = RecordOf(payload);
    if (!room || !r)
        return false;
    switch (payload.msg()) {
    case WM_SIGNAL_NICKNAME_CHANGED:
        room->OnModifyOtherNickName(r->acting, r->target, QString::fromStdString(r->new_nickname),
                                    r->nickname_changed != 0);
        return true;
    case WM_SIGNAL_ASSIGN_HOST:
        // The last flag travels in lParam, outside the record.
        room->OnSetHost(r->acting, r->target, payload.lParam() != 0);
        return true;
    case WM_SIGNAL_MEETING_PRIVILEGE_010102:
        room->OnModifyMeetingTheme(*r);
        return true;
    case WM_SIGNAL_DISCUSS_013600:
        room->OnGroupDiscussionAuth(ParamOf(*r));
        return true;
    case WM_SIGNAL_DISCUSS_013610:
        room->OnGroupDiscussionInfo(ParamOf(*r));
        return true;
    case WM_SIGNAL_DISCUSS_013620:
        room->OnGroupDiscussionMembers(ParamOf(*r));
        return true;
    case WM_SIGNAL_DISCUSS_013630:
        room->OnGroupDiscussionApplyList(ParamOf(*r));
        return true;
    case WM_SIGNAL_START_DISCUSSION:
        room->OnGroupDiscussionJoinInfo(ParamOf(*r));
        return true;
    default:
        return false;
    }
}

// Delivers at once to a room that is ready, otherwise schedules a single second try. A nickname
// change that finds no ready room is tried again after 2000 ms; if there is still no room then, it
// is dropped.
void MeetingController::ForwardOrDefer(const KoMsgPayload& payload)
{
    const int msg = payload.msg();
    if (msg == WM_SIGNAL_NICKNAME_CHANGED)
        qDebug() << "MeetingController OnModifyOtherNickname";
    else if (msg == WM_SIGNAL_ASSIGN_HOST)
        qDebug() << "MeetingController OnSetHost";
    else if (msg == WM_SIGNAL_MEETING_PRIVILEGE_010102)
        qDebug() << "MeetingController OnModifyMeetingTheme";

    // The room is looked up here and again in the deferred try, so a room opened during the wait
    // is found and an old pointer is never kept.
    IMeetingRoom* room = GetMeetingRoom();
    if (room && room->IsRoomReady()) {
        ForwardToRoom(room, payload);
        return;
    }
    // One more try after the wait; the ready mark is not asked again.
    Schedule(ForwardWaitMs(msg), [this, payload] { ForwardToRoom(GetMeetingRoom(), payload); });
}

// Passes the broadcast to the room if it belongs to the current meeting, else calls itself again
// later with attempt raised by one. The copied arguments keep the data alive between the tries.
void MeetingController::OnJoinedMeetingBroadcast(FullCustomerInfo joined, int attempt, std::string meetingId)
{
    if (IMeetingRoom* room = GetMeetingRoom()) {
        const std::string& current = CGlobal::Instance().m_strACurGlobalMeetingID;
        // An empty current id accepts the broadcast, as there is nothing to compare it with. A
        // different id is treated like a missing room and waits for another try.
        if (current.empty() || current == meetingId) {
            room->OnJoinedMeetingBroadcast(joined);
            return;
        }
    }
    // The limit is tested after the delivery, so the call with attempt equal to the limit still
    // gets its chance before the broadcast is given up.
    if (attempt >= kJoinBroadcastRetries)
        return;
    Schedule(kJoinBroadcastRetryMs, [this, joined, attempt, meetingId] {
        OnJoinedMeetingBroadcast(joined, attempt + 1, meetingId);
    });
}

void MeetingController::OnOpenSpeechRecognition(uintptr_t, uintptr_t)
{
    // The room is looked up only after the two seconds; if none exists by then, the request is
    // dropped without another try.
    Schedule(2000, [this] {
        qDebug() << "MeetingController OnOpenSpeechRecognition";
        if (IMeetingRoom* room = GetMeetingRoom())
            room->InitSpeechRecognize(-1);
    });
}

void MeetingController::OnCloseSpeechRecognition()
{
    // While the local captions are on, recognition goes on.
    IMeetingRoom* room = GetMeetingRoom();
    if (room && !CGlobal::Instance().m_bOpenSubtitles)
        room->StopSpeechRecognize();
}

// Takes the time already used and the allowed length from the message's JSON and asks the UI to
// show the limit where one applies. Text that does not parse changes nothing.
void MeetingController::OnFreeMeetingTime(const stMsgContent& record)
{
    QJsonDocument doc;
    if (!OutsideJson::Parse(QByteArray::fromStdString(record.event_param), doc))
        return;
    const QJsonObject object = doc.object();
    // An absent or non-numeric key counts as 0.
    const auto number = [&object](const char* key) { return int64_t(object.value(QLatin1String(key)).toDouble()); };
    QGlobalData* ui = QGlobalData::Instance();
    // Both times come from the message, so the local clock plays no part: a current_time of 1000
    // and a meeting_create_time of 400 give 600.
    ui->m_i64FreeMeetingElapsed = number("current_time") - number("meeting_create_time");
    // Notes the local tick at which that elapsed value was taken, so the time passed since can be
    // added to it.
    ui->m_i64FreeMeetingTick = int64_t(GetTickCount64());
    const QJsonValue length = object.value(QStringLiteral("free_meeting_length"));
    // Without a numeric length the earlier length stays in place and no limit is announced, though
    // the elapsed time has been updated.
    if (!length.isDouble())
        return;
    ui->m_i64FreeMeetingLength = int64_t(length.toDouble());
    const QString meetingId = QString::fromStdString(CKoSignalHelper::GetInstance().GetCurrentMeetingId());
    // A length of zero and a meeting in a private room both pass without showing a limit.
    if (ui->m_i64FreeMeetingLength > 0 && !CGlobal::Instance().IsPrivateRoom(meetingId))
        emit ui->sigShowMeetingTimeLimit(true);
}
