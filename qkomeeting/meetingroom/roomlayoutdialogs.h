#pragma once
// The room's choice of video layout: the layout dialog the tool bar opens,
// its custom-order editor, the second-display dialog, and what a layout
// mode chosen or reported changes in the room.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class DlgLayoutAddAttendee;
class DlgLayoutSelection;
class MultiDisplayConfigDlg;
class QWidget;

// What the layout dialogs need of the room around them.
class RoomLayoutDialogsHost {
public:
    virtual ~RoomLayoutDialogsHost() = default;
    virtual void HideToolTip() = 0;
    // A dialog opened above this client's share stays above it.
    virtual void AttachPopupToShare(QWidget* popup) = 0;
    // The layout mode changed: the caption column follows it.
    virtual void LayoutModeChanged() = 0;
    // The docked attendee and chat column, and its pop-out.
    virtual bool DockedPanelShown() const = 0;
    virtual void PopOutDockedPanel() = 0;
    // A notice over the room.
    virtual void Notice(const QString& text) = 0;
};

class RoomLayoutDialogs : public QObject {
    Q_OBJECT
public:
    // The screen module's full-screen tiles.
    static constexpr int kFullScreenTilesMode = 9;

    // The dialogs are children of `room`, made on first use; the host goes with them.
    RoomLayoutDialogs(QWidget* room, std::unique_ptr<RoomLayoutDialogsHost> host);

    // The hub's layout requests and the screen module's mode reach the dialogs.
    void FollowHub();

    // The tool bar's layout button.
    void ShowLayoutSelection();
    // The layout dialog's custom order for `mode`.
    void OpenLayoutEditor(int mode);
    // The user picked a layout mode; the screen module reports one.
    void OnPlayModeSelected(int mode);
    void OnScreenModeReported(int mode);
    // The tool bar's second-display button.
    void ShowMultiDisplayConfig();

    DlgLayoutSelection* LayoutSelection() const;
    DlgLayoutAddAttendee* LayoutEditor() const { return m_pDlgLayoutAddAttendee; }

private:
    void EnsureLayoutDialogs();

    QWidget* m_room;
    std::unique_ptr<RoomLayoutDialogsHost> m_host;
    QPointer<DlgLayoutSelection> m_pDlgLayoutSelection;
    DlgLayoutAddAttendee* m_pDlgLayoutAddAttendee = nullptr;
    QPointer<MultiDisplayConfigDlg> m_pMultiDisplayConfigDlg;
};
