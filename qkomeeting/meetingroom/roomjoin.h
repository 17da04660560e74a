#pragma once

#include <map>
// The room's side of a join: the messages and joins held while the room is
// hidden (replayed in their order once it shows), the tiles of a join put
// into the video area one by one, and the group switch's join record that
// waits for the RTC room's exit; and the join's and the re-join's steps
// themselves (roomjoinsteps.cpp), each reaching the room through the host.
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/komsgpayload.h>
#include <komeetingdll/sdksignal.h>

#include "groupdiscussionrecords.h"
#include "roompeople.h"

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CVideoCtrl;
class RoomIdentity;

// What the join needs of the room around it.
class RoomJoinHost {
public:
    virtual ~RoomJoinHost() = default;
    virtual bool RoomShown() const = 0;
    // The room's own exit is under way.
    virtual bool RoomExiting() const = 0;
    // The room answers message id `msg` at all.
    virtual bool AnswersMessage(int msg) const = 0;
    virtual void HandleMessage(const KoMsgPayload& payload) = 0;
    virtual void Joined(const FullCustomerInfo& joined) = 0;
    // One participant's tile into the video area.
    virtual void AddTile(const std::string& userId, CVideoCtrl* ctrl) = 0;
    // Every tile of the join is in.
    virtual void TilesFilled() = 0;

    // Which meeting the room is in; the join and the re-join write it.
    virtual RoomIdentity& Identity() = 0;
    // The room's setting up before the join: the share's screen mode, the
    // meeting number's label, the caption slots, the normal geometry, the
    // child windows and the room's signal map.
    virtual void SetDualScreen(bool dual) = 0;
    virtual void ShowMeetingNumber(const QString& number) = 0;
    virtual void InitSubtitleSlots() = 0;
    virtual void CentreNormalGeometry() = 0;
    virtual void InitChildDialogs() = 0;
    virtual void InitRoomSlots() = 0;
    // The middle layer hears which local devices exist.
    virtual void NotifyLocalDevices() = 0;
    // A board shown at the join: the tool bar floats, out of sight.
    virtual void FloatToolbarForBoard() = 0;
    // A lost connection's notice belongs to the meeting before.
    virtual void ForgetLoss() = 0;
    // "全部(n人)" on the attendee button (and the panel's title).
    virtual void ShowAttendeeTotal(const QString& text, bool panelTitleToo) = 0;
    virtual void RefreshChatTargets() = 0;
    // The tool bar after a join: no invitation tip, the count, the invite button.
    virtual void ToolbarForJoin() = 0;
    // The microphone and the speaker in use, told once per join.
    virtual void AnnounceDevicesInUse() = 0;
    virtual void UpdateAttendeeTabCounts() = 0;
    virtual void RefreshInviteLink() = 0;
    virtual void SetMeetingTitle(const QString& title) = 0;
    // The group room the discussion window shows now.
    virtual DiscussRoomInfo CurrentGroupRoom() const = 0;
    virtual void DiscussCount(bool run) = 0;
    // The start's local camera and microphone (the join page's choices).
    virtual void StartLocalDevices() = 0;
    virtual void SetDevicePresence(bool mic, bool speaker, bool camera) = 0;
    virtual void LayoutForShare(bool sharing) = 0;
    // The RTC room is entered: capture devices, the focus, a share code's
    // share, the missing devices' notice, the host's minutes.
    virtual void InitCaptureDevices() = 0;
    virtual void LookAt(CVideoCtrl* ctrl) = 0;
    virtual void StartShareCodeShare() = 0;
    virtual void NoticeMissingDevicesAtEntry() = 0;
    virtual void SwitchMinutesForHost() = 0;
    virtual bool SpeakerOpen() const = 0;
    // The local devices as the user's own clicks.
    virtual void ClickCamera(bool open, bool forJoin) = 0;
    virtual void ClickMic(bool open, bool needRequest) = 0;
    virtual void ToolbarMic(bool open) = 0;
    virtual void Tip(const QString& text) = 0;
    // The re-join: the tool bar's and the discussion's group state, the tips,
    // a local recording, the sign-in tag.
    virtual void ToolbarGroupState(bool inGroup) = 0;
    virtual void GroupRejoined(const std::string& roomId) = 0;
    virtual void HideToolbarTips() = 0;
    virtual void ShowDiscussHelpTip() = 0;
    virtual void FinishRecordingForGroupRoom() = 0;
    virtual void HideCheckInTag() = 0;
    // Another room's role: the panels' buttons and the own tile follow it.
    virtual void FollowNewRole(CVideoCtrl* me) = 0;
    // What the room remembers of a member's streams, taken for its replay.
    virtual RoomPeople::Replay TakeReplay(const std::string& userId) = 0;
    virtual void VideoAvailable(const std::string& userId) = 0;
    virtual void AudioAvailable(const std::string& userId) = 0;
    virtual void StreamAvailable(const std::string& userId, bool audio, bool video) = 0;
    // The share view: shown for `shareTile`, closed with the own share and
    // the board's process, the board's window hidden.
    virtual bool HasShareView(const std::string& shareTile) const = 0;
    virtual void CloseShareView() = 0;
    virtual void HideBoard() = 0;
    virtual void RemoveTile(const std::string& userId) = 0;
    virtual void RestartAttendeeRefresh(int ms) = 0;
    virtual void RefreshWatermarkRows() = 0;
};

class RoomJoin : public QObject {
    Q_OBJECT
public:
    RoomJoin(QObject* parent, std::unique_ptr<RoomJoinHost> host);
    ~RoomJoin() override;

    static constexpr int kFirstTileMs = 50;
    static constexpr int kNextTileMs = 6;
    // The tool bar leaves the share layout this long after the tiles are in.
    static constexpr int kNoShareLayoutMs = 300;

    // The room is set up for the join record `joined`, then joins.
    void InitRoom(const stMsgContent& joined, bool dualScreen);
    // The first join, identity changes holding back their tiles.
    void Run(const stMsgContent* joined);
    void JoinMeeting(const stMsgContent& joined);
    // The screen module has every tile of the join.
    void FinishJoin();
    // A join after a reconnection or into another room (a group's).
    void ReJoin(const stMsgContent& joined);
    // The RTC room of the current number, entered on a worker thread.
    void EnterRtcRoom(const QString& userName);
    // The title for the RTC room: the meeting number or the group's name.
    void ShowRtcRoomTitle();
    void OnRtcEntered();
    // The meeting's mute-on-join mode decides the microphone.
    void OpenLocalMicForJoin();
    void ChangeTheme(const std::string& theme);

    // A message for the room: held while the room is hidden (the RTC room's
    // exit still reaches a room its own exit hid), else handled.
    void OnMessage(const KoMsgPayload& payload);
    // A join after held messages waits behind them: true when held.
    bool HoldJoin(const FullCustomerInfo& joined);
    // A member a re-join's answer left out, joining again soon after.
    bool ReturnsAfterRejoin(const std::string& userId);
    // Once the room shows: what was held, in its order.
    void ReplayHeld();
    int HeldCount() const { return m_held.size(); }

    // The own tile first, then the guests by join time.
    void StartTileFill();
    bool IsFillRunning() const { return m_fillRunning; }
    // Participants' ids ordered by join time, the earlier first, equal times kept in order.
    static std::vector<std::string> TileOrder(std::vector<std::pair<int64_t, std::string>> joins);

    // A group switch's join waits for the RTC room's exit; a leave drops it.
    void KeepGroupJoin(SharedEventRecord record) { m_pGroupJoinMsg = std::move(record); }
    SharedEventRecord TakeGroupJoin() { return std::exchange(m_pGroupJoinMsg, nullptr); }
    void ForgetGroupJoin() { m_pGroupJoinMsg.reset(); }
    const stMsgContent* PendingGroupJoin() const { return m_pGroupJoinMsg.get(); }

private:
    void FillNextTile(std::vector<std::string> order, size_t next);

    // The join's steps, in their order.
    void TakeJoinRecord(const stMsgContent& joined);
    void ApplyParticipant(const FullCustomerInfo& p);
    void NoteSharedDevice();
    void ShowJoinCounts();
    void RecordHistory();
    void AnnounceJoin();

    // The re-join's steps, in their order.
    void RejoinGroupState(const std::string& roomId);
    void ForgetRoomState();
    void RejoinParticipant(const FullCustomerInfo& p, bool sameRoom);
    void ReplayStreams(const std::string& userId);
    void TakeRoomId(const std::string& roomId);
    // The absent members, and the share tile shown ("" for none).
    std::vector<std::string> FindAbsent(const std::set<std::string>& present, std::string* shareTile) const;
    void RestoreShare(const std::string& shareTile);
    void CloseShareView(const std::string& shareTile);
    void RemoveAbsent(const std::vector<std::string>& gone);
    void FinishRejoin();

    struct Held {
        KoMsgPayload payload;
        std::optional<FullCustomerInfo> joined;
    };
    std::unique_ptr<RoomJoinHost> m_host;
    QList<Held> m_held;
    // Members a re-join took away, and when (ms of the steady clock).
    std::map<std::string, int64_t> m_goneAtRejoin;
    bool m_fillRunning = false;
    SharedEventRecord m_pGroupJoinMsg;
};
