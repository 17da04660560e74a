/*
 * Declares two dialogs that pass clicks on in different ways: the small window holds the room and
 * calls it directly, while the raise-hand button only emits a signal for others to connect to.
 */
#pragma once
// The small window that stands for the minimised meeting room (video area,
// fold, microphone, camera, restore), and the raise-hand button beside the
// room's tool bar.

#include <QDialog>
#include <QPoint>
#include <QPointer>

class MeetingRoomDialog;
class QFrame;
class QPushButton;

class MeetingRoomMinDialog : public QDialog {
    Q_OBJECT
public:
    explicit MeetingRoomMinDialog(QWidget* parent = nullptr);

    void SetMeetingRoom(MeetingRoomDialog* room);
    void SetMicrophoneOn(bool on);
    void SetCameraOn(bool on);
    bool IsFolded() const { return m_bFolded; }
    bool IsMicrophoneOn() const { return m_bMicrophoneOn; }
    bool IsCameraOn() const { return m_bCameraOn; }
    QWidget* VideoArea() const { return m_widgetVideo; }

private slots:
    void on_pushButton_fold_clicked();
    void on_pushButton_microphone_clicked();
    void on_pushButton_camera_clicked();
    void on_pushButton_max_clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Turns null by itself when the room is destroyed, so later clicks find no room instead of a
    // dead pointer. A plain QWidget is enough because the room's handlers are called by name.
    QPointer<QWidget> m_pRoom;
    QWidget* m_widgetVideo = nullptr;
    QWidget* m_widgetToolbar = nullptr;
    QPushButton* m_btnFold = nullptr;
    QPushButton* m_btnMic = nullptr;
    QPushButton* m_btnCamera = nullptr;
    bool m_bFolded = false;
    // Both devices start as on, matching the unmarked buttons, so a room that starts with one off
    // has to say so through the setter.
    bool m_bMicrophoneOn = true;
    bool m_bCameraOn = true;
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
};

class MeetingroomRaiseHandWgt : public QDialog {
    Q_OBJECT
public:
    explicit MeetingroomRaiseHandWgt(QWidget* parent = nullptr);

signals:
    void raiseHandWgtClicked();

private slots:
    void on_raiseHandButton_clicked();
};
