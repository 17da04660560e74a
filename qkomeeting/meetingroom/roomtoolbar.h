#pragma once
// The room's bottom tool bar as a concern of its own: the other concerns
// reach it through the small faces below, never through the widget, and
// it is given the video tiles' places (which its tips leave in sight) when
// it is made.

#include <QPoint>
#include <QRect>
#include <QVector>

#include <functional>

class QWidget;
class ToolBarWidget;

// The device buttons' faces.
class ToolBarDeviceFaces {
public:
    virtual ~ToolBarDeviceFaces() = default;
    virtual void ShowMicOpen(bool open) = 0;
    virtual void ShowSpeakerOpen(bool open) = 0;
    virtual bool MicShownOpen() const = 0;
    virtual bool SpeakerShownOpen() const = 0;
    // 0 microphone, 1 speaker, 2 camera.
    virtual void ResetDeviceArrow(int device) = 0;
    virtual void SetDevicePresent(int device, bool present) = 0;
};

// The bar's tips and its help button.
class ToolBarTips {
public:
    virtual ~ToolBarTips() = default;
    virtual void HideAllTips() = 0;
    virtual void ShowDiscussHelpTip() = 0;
    virtual void ShowGroupDiscussTip() = 0;
    virtual void SetHelpRequested(bool pending) = 0;
    // The invite tip follows a re-laid-out room.
    virtual void PlaceInviteTip() = 0;
    virtual void UncheckInvite() = 0;
    // The invite button as the local role has it.
    virtual void LayOutInviteButton() = 0;
};

// The share button and the bar's part in a share.
class ToolBarShareFace {
public:
    virtual ~ToolBarShareFace() = default;
    virtual void SetShareStatus(bool sharing) = 0;
    virtual void ResetShareButton() = 0;
    virtual void SetShareAgreed(bool granted) = 0;
    virtual void UncheckShare() = 0;
    virtual void StopOwnShare() = 0;
};

// The panel buttons and the group state.
class ToolBarPanelButtons {
public:
    virtual ~ToolBarPanelButtons() = default;
    virtual void SetPanelChecks(bool attendee, bool chat) = 0;
    virtual void AttendeeUnchecked() = 0;
    virtual void UpdateAttendeeCount() = 0;
    virtual void SetInGroupDiscussion(bool inGroup) = 0;
    // The more panel went: its button comes up.
    virtual void UncheckMore() = 0;
};

// Where the bar is and whether it shows.
class ToolBarPlace {
public:
    virtual ~ToolBarPlace() = default;
    virtual bool Shown() const = 0;
    // Hidden on purpose (not only under a hidden room).
    virtual bool Hidden() const = 0;
    virtual void SetShown(bool shown) = 0;
    // Asks the bar to come up as a moving pointer does.
    virtual void AskToShow() = 0;
    virtual int Top() const = 0;
    // The attendee button's left edge and middle, in `in`'s coordinates.
    virtual QPoint AttendeeButtonAt(const QWidget* in) const = 0;
    virtual int AttendeeButtonMiddleX() const = 0;
    virtual int Width() const = 0;
    virtual QWidget* Widget() const = 0;
};

class RoomToolBar final : public ToolBarDeviceFaces,
                          public ToolBarTips,
                          public ToolBarShareFace,
                          public ToolBarPanelButtons,
                          public ToolBarPlace {
public:
    // The shown tiles' places on the screen.
    using Tiles = std::function<QVector<QRect>()>;
    RoomToolBar(ToolBarWidget* bar, Tiles tiles);

    ToolBarDeviceFaces& Devices() { return *this; }
    ToolBarTips& Tips() { return *this; }
    ToolBarShareFace& Share() { return *this; }
    ToolBarPanelButtons& Panels() { return *this; }
    ToolBarPlace& Place() { return *this; }

    void ShowMicOpen(bool open) override;
    void ShowSpeakerOpen(bool open) override;
    bool MicShownOpen() const override;
    bool SpeakerShownOpen() const override;
    void ResetDeviceArrow(int device) override;
    void SetDevicePresent(int device, bool present) override;

    void HideAllTips() override;
    void ShowDiscussHelpTip() override;
    void ShowGroupDiscussTip() override;
    void SetHelpRequested(bool pending) override;
    void PlaceInviteTip() override;
    void UncheckInvite() override;
    void LayOutInviteButton() override;

    void SetShareStatus(bool sharing) override;
    void ResetShareButton() override;
    void SetShareAgreed(bool granted) override;
    void UncheckShare() override;
    void StopOwnShare() override;

    void SetPanelChecks(bool attendee, bool chat) override;
    void AttendeeUnchecked() override;
    void UpdateAttendeeCount() override;
    void SetInGroupDiscussion(bool inGroup) override;
    void UncheckMore() override;

    bool Shown() const override;
    bool Hidden() const override;
    void SetShown(bool shown) override;
    void AskToShow() override;
    int Top() const override;
    QPoint AttendeeButtonAt(const QWidget* in) const override;
    int AttendeeButtonMiddleX() const override;
    int Width() const override;
    QWidget* Widget() const override;

private:
    ToolBarWidget* m_bar;
};
