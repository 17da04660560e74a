#pragma once
// The attendee side panel: the painted list above a button bar whose buttons
// follow the local participant (host row: cancel mute all, mute all, more;
// others: take the host role back for the meeting's creator, request to
// speak while muted without self-unmute). Mute-all decisions and speaking
// requests leave as signals the room turns into requests.

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>

class AttendeeMyWidget;
class QFrame;
class QPushButton;

// What the bar is laid out from, read anew on every layout.
struct AttendeeBarState {
    int identity = 1;            // 0 viewer
    int role = 3;                // 1 host, 2 admin, above 2 attendee
    bool micOpen = false;
    bool creator = false;        // the local account created the meeting
    bool selfUnmute = false;     // attendees may unmute themselves
    bool inGroupDiscussion = false;
    bool creatorSameAccount = false;
};

class AttendeeWidget : public QWidget {
    Q_OBJECT
public:
    explicit AttendeeWidget(QWidget* parent = nullptr);
    ~AttendeeWidget() override;

    // The bar's inputs; the hub and the signalling helper by default.
    void SetStateSource(std::function<AttendeeBarState()> source);
    static AttendeeBarState CurrentState();

    void UpdateList();
    void UpdateListCollapsed();
    void SetAllowSelfUnmute(bool allow);
    void setAttendeeMyWidgetXPos(int ixPos);
    void SetBackground(QColor color);
    void SetSearchMode(bool on);
    int GetListHeight() const;
    void SetStyleValue(int style) { m_iStyle = style; }
    void RefreshButtons();
    bool IsAllButtonsHidden() const;
    // Where a menu of the given size stands: centred 10 px above the button.
    static QPoint MoreMenuPos(const QRect& buttonGlobal, const QSize& menu);

    AttendeeMyWidget* widgetAttendees() const { return m_widgetAttendees; }
    QFrame* frameMuteButtons() const { return m_frameMuteButtons; }
    QPushButton* pushButtonApplySpeech() const { return m_pushButtonApplySpeech; }
    QPushButton* pushButtonRetrieveHost() const { return m_pushButtonRetrieveHost; }
    QPushButton* pushButtonCancelMuteAll() const { return m_pushButtonCancelMuteAll; }
    QPushButton* pushButtonMuteAll() const { return m_pushButtonMuteAll; }
    QPushButton* pushButtonMore() const { return m_pushButtonMore; }

signals:
    void sigCancelMuteAll();
    void sigMuteAll(bool allowAttendeeCancel);
    void sigApplySpeech();
    // The room opens its MoreMenuAttendee of that height over the button
    // (global rectangle) at MoreMenuPos.
    void sigShowMoreMenuAttendee(QRect buttonGlobal, int menuHeight);

public slots:
    void on_pushButtonCancelMuteAll_clicked();
    void on_pushButtonMuteAll_clicked();
    void on_pushButtonApplySpeech_clicked();
    void on_pushButtonMore_clicked();
    void slotUpdateLocalIdentity();
    void slotApplySpeechVisible();
    void slotAllMuteWidgetEndMsg(int iEndType, int iMsgType);
    void slotUpdateMicOnNum(int iNum);
    void on_pushButtonRetrieveHost_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AskConfirm(int msgType);

    QFrame* m_frameAttendee = nullptr;
    AttendeeMyWidget* m_widgetAttendees = nullptr;
    QFrame* m_frameMuteButtons = nullptr;
    QPushButton* m_pushButtonApplySpeech = nullptr;
    QPushButton* m_pushButtonRetrieveHost = nullptr;
    QPushButton* m_pushButtonCancelMuteAll = nullptr;
    QPushButton* m_pushButtonMuteAll = nullptr;
    QPushButton* m_pushButtonMore = nullptr;
    int m_iStyle = 2;
    bool m_bAllowSelfUnmute = false;
    bool m_bAllowSelfUnmute2 = false;
    std::function<AttendeeBarState()> m_stateSource;
};
