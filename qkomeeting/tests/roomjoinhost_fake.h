/*
 * Stands in for the room while the join's steps run and turns what they order into lines of text,
 * so that a test can compare a whole sequence with one expected list. Commands go through the Note
 * overloads into `calls`; questions are answered from public fields that a test fills beforehand,
 * and they leave no line. TakeReplay is the question that also changes state, since it removes
 * what it hands out. PlainJoinSteps builds on the recorder with fixed answers about the room and
 * its messages, and adds the tiles to the same log. Nothing here empties `calls`, so a test that
 * looks at several steps one by one has to clear it in between.
 */
#pragma once
// The room side of a join's steps, recorded: every call leaves its name
// (with its arguments) in `calls`, in its order; the answers are fields.
#include "roomidentity.h"
#include "roomjoin.h"

#include "videoctrl.h"

#include <map>
#include <string>
#include <vector>

class RecordingJoinSteps : public RoomJoinHost {
public:
    // Hands out the field itself, so whatever the steps write into the identity can be read from
    // `identity` afterwards.
    RoomIdentity& Identity() override { return identity; }
    // A flag becomes a trailing digit: SetDualScreen(true) leaves "dual 1" and false leaves "dual
    // 0".
    void SetDualScreen(bool dual) override { Note("dual", dual); }
    void ShowMeetingNumber(const QString& number) override { Note("number " + number.toStdString()); }
    void InitSubtitleSlots() override { Note("subtitleSlots"); }
    void CentreNormalGeometry() override { Note("geometry"); }
    void InitChildDialogs() override { Note("childDialogs"); }
    void InitRoomSlots() override { Note("roomSlots"); }
    void NotifyLocalDevices() override { Note("notifyDevices"); }
    void FloatToolbarForBoard() override { Note("floatToolbar"); }
    void ForgetLoss() override { Note("forgetLoss"); }
    // The panel's title shows as a suffix: the text "5" with panelTitleToo set gives "total 5
    // +title", without it "total 5".
    void ShowAttendeeTotal(const QString& text, bool panelTitleToo) override
    {
        Note("total " + text.toStdString() + (panelTitleToo ? " +title" : ""));
    }
    void RefreshChatTargets() override { Note("chatTargets"); }
    void ToolbarForJoin() override { Note("toolbarForJoin"); }
    void AnnounceDevicesInUse() override { Note("announceDevices"); }
    void UpdateAttendeeTabCounts() override { Note("tabCounts"); }
    void RefreshInviteLink() override { Note("inviteLink"); }
    void SetMeetingTitle(const QString& title) override { Note("title " + title.toStdString()); }
    // Returns a copy, so a later change to `groupRoom` is seen at the next call and not in a value
    // already taken.
    DiscussRoomInfo CurrentGroupRoom() const override { return groupRoom; }
    void DiscussCount(bool run) override { Note("discussCount", run); }
    void StartLocalDevices() override { Note("localDevices"); }
    // Every device keeps its place and a missing one leaves a dash: a microphone and a camera
    // without a speaker give "presence m-c".
    void SetDevicePresence(bool mic, bool speaker, bool camera) override
    {
        Note(std::string("presence ") + (mic ? "m" : "-") + (speaker ? "s" : "-") + (camera ? "c" : "-"));
    }
    void LayoutForShare(bool sharing) override { Note("layoutForShare", sharing); }
    void InitCaptureDevices() override { Note("captureDevices"); }
    // Null is a valid target here and gives "lookAt " with the space still at its end, which an
    // expected string must keep. Just the id is stored, so the control may go away after the call.
    void LookAt(CVideoCtrl* ctrl) override { Note("lookAt " + (ctrl ? ctrl->GetUserId() : std::string())); }
    void StartShareCodeShare() override { Note("shareCodeShare"); }
    void NoticeMissingDevicesAtEntry() override { Note("missingDevices"); }
    void SwitchMinutesForHost() override { Note("minutesForHost"); }
    bool SpeakerOpen() const override { return speakerOpen; }
    // The digits follow the order of the parameters: open but not for the join is "camera 1 0".
    void ClickCamera(bool open, bool forJoin) override { Note("camera", open, forJoin); }
    void ClickMic(bool open, bool needRequest) override { Note("mic", open, needRequest); }
    void ToolbarMic(bool open) override { Note("toolbarMic", open); }
    void Tip(const QString& text) override { Note("tip " + text.toStdString()); }
    void ToolbarGroupState(bool inGroup) override { Note("toolbarGroup", inGroup); }
    void GroupRejoined(const std::string& roomId) override { Note("groupRejoined " + roomId); }
    void HideToolbarTips() override { Note("hideTips"); }
    void ShowDiscussHelpTip() override { Note("helpTip"); }
    void FinishRecordingForGroupRoom() override { Note("finishRecording"); }
    void HideCheckInTag() override { Note("hideCheckIn"); }
    void FollowNewRole(CVideoCtrl* me) override { Note("followRole " + (me ? me->GetUserId() : std::string())); }
    // Gives a user's replay out once: a second call for the same id, like a call for an unknown
    // one, gets an empty Replay. It leaves no line in `calls`.
    RoomPeople::Replay TakeReplay(const std::string& userId) override
    {
        const auto it = replays.find(userId);
        if (it == replays.end())
            return {};
        // The copy has to come before the erase, which destroys the entry that `it` points to.
        RoomPeople::Replay replay = it->second;
        replays.erase(it);
        return replay;
    }
    void VideoAvailable(const std::string& userId) override { Note("video " + userId); }
    void AudioAvailable(const std::string& userId) override { Note("audio " + userId); }
    // Audio comes before video: a user "u1" with sound alone gives "stream u1 1 0".
    void StreamAvailable(const std::string& userId, bool audio, bool video) override
    {
        Note("stream " + userId, audio, video);
    }
    // Needs both the field and a tile name, so an empty name gets false even while `shareView` is
    // set. CloseShareView merely records and leaves the field as it was.
    bool HasShareView(const std::string& shareTile) const override { return shareView && !shareTile.empty(); }
    void CloseShareView() override { Note("closeShareView"); }
    void HideBoard() override { Note("hideBoard"); }
    void RemoveTile(const std::string& userId) override { Note("removeTile " + userId); }
    void RestartAttendeeRefresh(int ms) override { Note("attendeeRefresh " + std::to_string(ms)); }
    void RefreshWatermarkRows() override { Note("watermarkRows"); }

    RoomIdentity identity;
    DiscussRoomInfo groupRoom;
    bool speakerOpen = true;
    bool shareView = false;
    // Filled by the test under the user's id; entries still here at the end are the ones the steps
    // never took.
    std::map<std::string, RoomPeople::Replay> replays;
    std::vector<std::string> calls;

protected:
    // Text must be joined into this one argument. A string literal passed as a second argument
    // would convert to bool and be logged as " 1".
    void Note(const std::string& what) { calls.push_back(what); }
    void Note(const std::string& what, bool a) { calls.push_back(what + (a ? " 1" : " 0")); }
    void Note(const std::string& what, bool a, bool b)
    {
        calls.push_back(what + (a ? " 1" : " 0") + (b ? " 1" : " 0"));
    }
};

// A shown, staying room that answers every message and ignores it; only the
// tiles join the recorded calls.
class PlainJoinSteps : public RecordingJoinSteps {
public:
    bool RoomShown() const override { return true; }
    bool RoomExiting() const override { return false; }
    // Says yes to any message id, after which HandleMessage drops the payload, so a message as
    // such leaves nothing in `calls`.
    bool AnswersMessage(int) const override { return true; }
    void HandleMessage(const KoMsgPayload&) override {}
    void Joined(const FullCustomerInfo&) override {}
    // The control is not touched, so a tile can be announced with a null one; the id alone makes
    // the line.
    void AddTile(const std::string& userId, CVideoCtrl*) override { Note("tile " + userId); }
    void TilesFilled() override {}
};
