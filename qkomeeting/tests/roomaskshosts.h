/*
 * Test doubles that write down what is asked of the room and answer its questions from public
 * fields. A test sets a field such as panelOpen before it acts and reads the records afterwards.
 * The hands double keeps one record per kind of call, so the order between kinds is lost, while
 * the other two write into a single list that keeps it. Questions leave no record, and nothing
 * here touches a real device.
 */
#pragma once
// Recording hosts for the asks between this client and the host (the raised
// hands, the requests, the host's acts on this client's devices): what each
// part asked of the room, in order.
#include "roomhands.h"
#include "roomhostactions.h"
#include "roomrequests.h"

#include "qglobaldata.h"

#include <komeetingdll/kosignalhelper.h>

#include <QPoint>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

class RecordingHandsHost : public RoomHandsHost {
public:
    // The pair keeps the bare pointer without owning it, so it should be compared and not followed
    // once the participant may be gone.
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override { changes.emplace_back(ctrl, kind); }
    void Notice(const QString& text) override { notices << text; }
    bool AttendeePanelOpen() const override { return panelOpen; }
    void OpenAttendeePanel(bool requestPage) override { opened.push_back(requestPage); }
    QPoint AttendeeButtonAnchor() const override { return buttonAnchor; }
    bool ToolBarShown() const override { return barShown; }
    // Counts the request but leaves barShown as it is. A test that needs the bar to change state
    // must set the field itself.
    void ShowToolBar() override { ++barShows; }
    QPoint HandUpNoticeAnchor() const override { return noticeAnchor; }

    std::vector<std::pair<CVideoCtrl*, int>> changes;
    QStringList notices;
    std::vector<bool> opened;
    bool panelOpen = false;
    bool barShown = true;
    int barShows = 0;
    QPoint buttonAnchor{300, 500};
    QPoint noticeAnchor{320, 440};
};

class RecordingRequestsHost : public RoomRequestsHost {
public:
    void Tip(const QString& text) override { calls << QStringLiteral("tip:") + text; }
    void HideToolTip() override { calls << QStringLiteral("hideToolTip"); }
    void AnnounceRequest() override { calls << QStringLiteral("announce"); }
    // The flag is written as a number: true gives "help:1" and false gives "help:0".
    void SetHelpRequested(bool requested) override { calls << QStringLiteral("help:%1").arg(requested); }
    void GroupHelpBroadcast(const stMsgContent* record) override
    {
        calls << QStringLiteral("groupHelp:") + QString::fromStdString(record->event_code);
    }
    bool IsRecording() const override { return recording; }
    void StartRecording(const QString& text) override
    {
        // Unlike the other doubles' state, this flag follows the call, so IsRecording() answers
        // true from here on.
        recording = true;
        calls << QStringLiteral("record:") + text;
    }
    void SpeakGranted() override { calls << QStringLiteral("speakGranted"); }

    QStringList calls;
    bool recording = false;
};

class RecordingHostActionsHost : public RoomHostActionsHost {
public:
    void Notice(const QString& text) override { calls.push_back("notice " + text.toStdString()); }
    void HideToolTip() override { calls.push_back("hide tip"); }
    void CloseCameraForHost() override { calls.push_back("close camera"); }
    void OpenCamera() override { calls.push_back("open camera"); }
    void OpenMic() override { calls.push_back("open mic"); }
    QString DisplayName(const std::string& userId) const override
    {
        // The brackets mark a name that was looked up: the id "7" comes back as "<7>", so a text
        // showing the raw id can be told apart.
        return QString::fromStdString("<" + userId + ">");
    }
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override
    {
        // The participant is told by pointer identity, then the kind follows: kind 4 for the local
        // one reads "me 4".
        calls.push_back((ctrl == QGlobalData::Instance()->GetMyVideoCtrl() ? "me " : "other ") +
                        std::to_string(kind));
    }
    void SwitchMicrophone(bool open, bool needRequest) override
    {
        // Both arguments end up in one entry, for example "mic on asking" or plain "mic off".
        calls.push_back(std::string(open ? "mic on" : "mic off") + (needRequest ? " asking" : ""));
    }
    void SetLocalCamera(bool open) override { calls.push_back(open ? "camera on" : "camera off"); }
    std::vector<std::string> calls;
};
