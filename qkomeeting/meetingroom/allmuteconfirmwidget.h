/*
 * Declares a dialog with a private constructor: callers get it from GetInstance(), connect to
 * sigEndMsg and start a round with ShowConfirm(). The dialog mutes nobody itself; it hands back
 * the answer and leaves the action to the listener.
 */
#pragma once
// The host's confirmation of muting all attendees (with the choice whether
// they may unmute themselves) or of cancelling that mute. One dialog serves
// the process; each confirmation ends with sigEndMsg and hides it.

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

class AllMuteConfirmWidget : public QDialog {
    Q_OBJECT
public:
    // Sent as the first argument of sigEndMsg, naming the button that ended the round.
    enum EndType { EndConfirmed = 0, EndCancelled = 1, EndClosed = 2 };
    // Handed back unchanged as the second argument of sigEndMsg, so one listener can tell the
    // questions apart. It selects no text; the caller passes the wording to ShowConfirm().
    enum MsgType { MsgCancelMuteAll = 1, MsgMuteAll = 2 };

    static AllMuteConfirmWidget* GetInstance(QWidget* parent);
    ~AllMuteConfirmWidget() override;

    void ShowConfirm(int msgType, QString msg, bool showCheckBox, QString confirm, QString cancel);
    // Attendees may unmute themselves (the check box).
    bool AllowSelfUnmute() const { return m_bAllowSelfUnmute; }

    // The dialog keeps ownership of the widgets these accessors return, so the pointers must not
    // outlive it or be deleted.
    QLabel* labelMsg() const { return m_labelMsg; }
    QLabel* labelCheckbox() const { return m_labelCheckbox; }
    QToolButton* toolButtonCheckbox() const { return m_toolButtonCheckbox; }
    QToolButton* toolButtonAllMute() const { return m_toolButtonAllMute; }
    QToolButton* toolButtonCancel() const { return m_toolButtonCancel; }
    QPushButton* pushButtonClose() const { return m_pushButtonClose; }
    QFrame* frame() const { return m_frame; }

signals:
    void sigEndMsg(int iEndType, int iMsgType);

public slots:
    void on_toolButtonCheckbox_clicked();
    void on_toolButtonAllMute_clicked();
    void on_toolButtonCancel_clicked();
    void on_pushButtonClose_clicked();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    explicit AllMuteConfirmWidget(QWidget* parent);
    void UpdateCheckPicture();
    void End(int endType);

    bool m_bAllowSelfUnmute = false;
    QFrame* m_frame = nullptr;
    QLabel* m_labelTitle = nullptr;
    QPushButton* m_pushButtonClose = nullptr;
    QLabel* m_labelIcon = nullptr;
    QLabel* m_labelMsg = nullptr;
    QLabel* m_labelCheckbox = nullptr;
    QToolButton* m_toolButtonCheckbox = nullptr;
    QToolButton* m_toolButtonCancel = nullptr;
    QToolButton* m_toolButtonAllMute = nullptr;
    // Type of the latest ShowConfirm() call; a new call overwrites it.
    int m_iMsgType = MsgMuteAll;
    bool m_bDrag = false;
    // Pointer position of the last drag step, in global coordinates.
    QPoint m_ptLast;

    static AllMuteConfirmWidget* s_pInstance;
};
