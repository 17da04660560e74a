#pragma once
// Sharing as one area of the room: it makes and owns the own share
// (`RoomShare`), the share bars (`RoomShareBars`), the annotation over a
// share (`RoomAnnotation`) and the protections of what is shown
// (`RoomProtection`), each with its link to the room; and it answers the
// share's messages that concern more than one of them: another's screen
// share ended, a participant's annotation right, the watermark and
// screenshot switches, the engine's end of a shared window or its sound,
// the tool bar shown over a share, the shares ended with the meeting.
#include "roomannotation.h"
#include "roomfocus.h"
#include "roomothershares.h"
#include "roomprotection.h"
#include "roomrename.h"
#include "roomshare.h"
#include "roomsharebars.h"

#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ChatWidget;
class QWidget;
struct stMsgContent;

// What the sharing area needs of the room beyond its parts' links.
class RoomSharingHost {
public:
    virtual ~RoomSharingHost() = default;
    // The whiteboard host program of a share.
    virtual bool BoardRunning() const = 0;
    virtual void EndBoard() = 0;
    // Another participant's screen share ended (its view, tip and layout).
    virtual void OtherScreenShareEnded(const stMsgContent* record, uintptr_t noTip) = 0;
    // The room's tool bar, shown over a share on the hub's word.
    virtual QWidget* ToolBar() const = 0;
};

class RoomSharing : public QObject, public RoomRenameHost {
    Q_OBJECT
public:
    struct Hosts {
        std::unique_ptr<RoomShareHost> share;
        std::unique_ptr<RoomShareBarsHost> bars;
        std::unique_ptr<RoomAnnotationHost> annotation;
        // The recording concern: a share is protected unless it records.
        const RoomProtectionHost& protection;
        std::unique_ptr<RoomSharingHost> sharing;
        std::unique_ptr<RoomOtherSharesHost> others;
        // The captions concern, which follows the focus layout.
        RoomFocusHost& focus;
    };
    // The parts and their windows belong to `room`.
    RoomSharing(QWidget* room, Hosts hosts, RoomShare::Timing shareTiming = {},
                int protectionDelayMs = RoomProtection::kApplyDelayMs);

    RoomShare& Share() const { return *m_share; }
    RoomShareBars& Bars() const { return *m_bars; }
    RoomAnnotation& Annotation() const { return *m_annotation; }
    RoomProtection& Protection() const { return *m_protection; }
    RoomOtherShares& Others() const { return *m_others; }
    RoomFocus& Focus() const { return *m_focus; }

    // Once per room: the share frame and source dialog, the own share's bars
    // following this room (with the chat's marks; `chat` may be null) and
    // the annotation-rights dialog.
    void MakeWindows(ChatWidget* chat);

    // 2114, 2145, 2199, 2200 of the room's message table.
    using Row = std::pair<int, void (*)(RoomSharing&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    // The host's or admin's answer to this client's share request; the
    // answerer's record is released here, only its role counts.
    void ApplyAnswered(stMsgContent* answerer, bool granted);
    // Another's screen share ended: the own share, if any, keeps its state.
    void OnShareScreenEnded(const KoMsgPayload& payload);
    // A participant the room holds (the local user included) got or lost
    // the annotation right.
    void OnCommentRightChangedMsg(const KoMsgPayload& payload);
    // Engine errors that end a shared window (3016) or its sound (3018, 3101).
    void OnSharedWindowClosed();
    void OnShareAudioFailed();
    // The share tool bar while it shows, else the room.
    QWidget* BoxParent() const;
    // The hub's word: the room's tool bar over the share button, or hidden.
    void ShowToolBarForShare(bool show, QPoint shareButton);
    // The shares of this client and the one watched end with the meeting.
    void EndForExit();
    // Anything of a share shown: the own, another's (its record or the
    // re-join's `shareTile`), or a whiteboard.
    bool HasShareView(const std::string& shareTile) const;
    // 2125, 2126: the host or an administrator ended this client's share.
    void OnOwnShareEndedByHost(const KoMsgPayload& payload);
    // Ends the own share on a host's or administrator's word (`record`: who
    // ended it, null for the meeting's end).
    void EndOwnByHost(const stMsgContent* record, int noTip);
    // A pop-up of the room stays over a desktop or board share, and is the
    // room's child again without one.
    void AttachPopup(QWidget* popup);
    void AttachPopupToShare(QWidget* popup) override { AttachPopup(popup); }
    void RestorePopup(QWidget* popup);

private:
    QWidget* m_room;
    std::unique_ptr<RoomSharingHost> m_host;
    RoomShareBars* m_bars = nullptr;
    RoomShare* m_share = nullptr;
    RoomAnnotation* m_annotation = nullptr;
    RoomProtection* m_protection = nullptr;
    RoomOtherShares* m_others = nullptr;
    RoomFocus* m_focus = nullptr;
};
