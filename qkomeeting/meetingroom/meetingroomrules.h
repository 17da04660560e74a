#pragma once
// The room's rules as plain functions, kept apart from the window so they
// can be read and checked on their own.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QTime>

#include <cstdint>
#include <string>

// Minimum room size for the width of the room's screen.
struct RoomMinSize {
    int width;
    int height;
};
RoomMinSize MinRoomSizeForScreenWidth(int screenWidth);
// Width of the tool bar floating over a share: 64 % of the room's area,
// at least 914, never wider than the area.
int FloatToolBarWidth(int areaWidth);

// The leave reason of message 2078 by its code: 100006 → EXIT_CODE_MEETING_OVER, 100044 →
// EXIT_CODE_KICKED_OUT, anything else → EXIT_CODE_NETWORK.
int ExitReasonForExitMessage(uintptr_t code);
// Whether a participant's join or leave is told to the local user, by the
// meeting's reminder settings and the local role.
bool JoinLeaveNoticeShown(int notMeetingRemind, int remindReceiver, int localRole);

// A device pop-up stands on the tool bar's top edge, centred over the
// button at `ixPos`, never left of the room's content (less the margin).
QRect ToolPopupRect(const QPoint& toolBar, const QPoint& content, int ixPos, int width, int height, bool win7);

// The period of a publisher-polling record ("polling_duration" seconds) in
// milliseconds, clamped to what a timer takes; ok is false for text that is
// no JSON object.
int PollingPeriodMs(const QString& json, bool* ok);

// Opening the camera is refused while an HDMI share (capture device) runs
// on the device that is also the chosen camera.
bool IsCameraTakenByHdmiShare(const std::string& hdmiDevice, const std::string& camera, int shareStatus);

// The tips of RTC errors: over the room (first pass) and with the warning
// icon (second pass); empty when the code has none.
QString RtcErrorRoomTip(int code);
QString RtcErrorWarningTip(int code);

// The companion's meeting-created callback; every value percent-encoded.
QString CompanionCallbackUrl(const QString& meetingId, const QString& password, const QString& sign);

// The notice when another participant ends a whiteboard share: by the
// ender's role, or "%1 结束共享" when the sharer is unknown.
QString BoardShareEndNotice(int enderRole, const QString& ender, const QString& sharer, bool sharerKnown);

// Milliseconds from `now` to the next whole minute of the local clock.
int MsToNextWholeMinute(const QTime& now);

constexpr int kToolBarHeight = 76;
constexpr int kTitleBarHeight = 35;
// The bar floating over a share or full screen, in the room's coordinates,
// for the room's display area `area`.
QRect FloatToolBarGeometry(const QRect& area);
// The bottom bar: along the content's bottom (`content` in the room's
// coordinates), as wide as the video frame.
QRect BottomToolBarGeometry(const QRect& content, int frameWidth);
