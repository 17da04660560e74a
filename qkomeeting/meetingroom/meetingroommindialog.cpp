/*
 * Builds a small frameless window by hand and turns clicks on its buttons into calls on the
 * meeting room. The constructor names each button, and Qt links the clicks to the slots by those
 * names. For microphone and camera the window keeps its own on/off flag: a click flips the flag,
 * restyles the button and then passes the new value to the room, while the public setters do only
 * the first part, so the room can push its state without being called back. The mouse handlers
 * share a flag and an offset to drag the window.
 */
#include "meetingroommindialog.h"

#include "common/utility.h"
#include "meetingroomdialog.h"
#include "qglobaldata.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>

namespace {

// Only the off state has a property value; on is shown by clearing it, so a style sheet needs just
// the normal look and an `unactive` one.
void SetActive(QWidget* w, bool on)
{
    if (on)
        ClearCssProperty(w);
    else
        SetCssProperty(w, QStringLiteral("unactive"));
}

// The room's handlers are reached by name: a room without them says so.
void AskRoom(QWidget* room, const char* method, bool open, bool second)
{
    // The name and both bool arguments must match a slot or invokable method of the room, which is
    // checked only at run time. The direct connection runs the handler before this returns. A null
    // room ends in the same warning.
    if (!room || !QMetaObject::invokeMethod(room, method, Qt::DirectConnection, Q_ARG(bool, open), Q_ARG(bool, second)))
        qWarning() << "[APP]MeetingRoomMinDialog: the room does not handle" << method;
}

} // namespace

MeetingRoomMinDialog::MeetingRoomMinDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MeetingRoomMinDialog"));
    resize(240, 179);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame_main"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setGeometry(0, 0, 240, 179);
    m_widgetVideo = new QWidget(frame);
    m_widgetVideo->setObjectName(QStringLiteral("widget_video"));
    // The video area takes 135 of the height and the bar below it 44, which together fill the
    // window's 179.
    m_widgetVideo->setGeometry(0, 0, 240, 135);
    m_widgetToolbar = new QWidget(frame);
    m_widgetToolbar->setObjectName(QStringLiteral("widget_toolbar"));
    m_widgetToolbar->setGeometry(0, 135, 240, 44);
    auto* holder = new QWidget(m_widgetToolbar);
    holder->setObjectName(QStringLiteral("layoutWidget_2"));
    holder->setGeometry(0, 0, 238, 48);
    auto* row = new QHBoxLayout(holder);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* buttons[4];
    const char* names[] = {"pushButton_fold", "pushButton_microphone", "pushButton_camera", "pushButton_max"};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = new QPushButton(holder);
        buttons[i]->setObjectName(QString::fromLatin1(names[i]));
        buttons[i]->setFixedSize(28, 28);
        row->addWidget(buttons[i], 1);
    }
    // The fourth button, pushButton_max, gets no member because its look never changes here; its
    // click is linked by name below.
    m_btnFold = buttons[0];
    m_btnMic = buttons[1];
    m_btnCamera = buttons[2];
    // Has to run after the buttons are created and named: it pairs, for example, pushButton_fold
    // with on_pushButton_fold_clicked.
    QMetaObject::connectSlotsByName(this);

    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a system frame there is no title bar to drag, which is why the mouse handlers below
    // move the window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroommindialog.qss"));
}

void MeetingRoomMinDialog::SetMeetingRoom(MeetingRoomDialog* room)
{
    m_pRoom = room;
}

void MeetingRoomMinDialog::SetMicrophoneOn(bool on)
{
    m_bMicrophoneOn = on;
    SetActive(m_btnMic, on);
}

void MeetingRoomMinDialog::SetCameraOn(bool on)
{
    m_bCameraOn = on;
    SetActive(m_btnCamera, on);
}

void MeetingRoomMinDialog::on_pushButton_fold_clicked()
{
    m_bFolded = !m_bFolded;
    // Folding hides just the video area. Neither the window nor the bar is moved or resized here,
    // so the bar stays at y = 135.
    m_widgetVideo->setVisible(!m_bFolded);
    if (m_bFolded)
        SetCssProperty(m_widgetToolbar, QStringLiteral("simple"));
    else
        ClearCssProperty(m_widgetToolbar);
    SetActive(m_btnFold, !m_bFolded);
}

void MeetingRoomMinDialog::on_pushButton_microphone_clicked()
{
    // Flip first, so that the room gets the wanted state: with the microphone on, a click sends
    // false.
    SetMicrophoneOn(!m_bMicrophoneOn);
    AskRoom(m_pRoom, "slotToolbarClickMic", m_bMicrophoneOn, true);
}

void MeetingRoomMinDialog::on_pushButton_camera_clicked()
{
    SetCameraOn(!m_bCameraOn);
    AskRoom(m_pRoom, "on_ClickCamera", m_bCameraOn, false);
}

void MeetingRoomMinDialog::on_pushButton_max_clicked()
{
    // Closing only hides the window, since this class doesn't set WA_DeleteOnClose, so m_pRoom can
    // still be read afterwards.
    close();
    if (m_pRoom && !QMetaObject::invokeMethod(m_pRoom, "RestoreTaskbarEntry", Qt::DirectConnection))
        qWarning() << "[APP]MeetingRoomMinDialog: the room does not handle RestoreTaskbarEntry";
}

void MeetingRoomMinDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // Distance from the window's corner to the cursor, in screen coordinates. Window at (100,
        // 200), press at (130, 210): the offset is (30, 10), and a move to (150, 215) puts the
        // window at (120, 205).
        m_ptDragOffset = event->globalPos() - pos();
    }
    QDialog::mousePressEvent(event);
}

void MeetingRoomMinDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        move(event->globalPos() - m_ptDragOffset);
        // Unchanged if the window went where it was told; otherwise the drag carries on from its
        // real position.
        m_ptDragOffset = event->globalPos() - pos();
    }
    QDialog::mouseMoveEvent(event);
}

void MeetingRoomMinDialog::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    // Sent for the release of any mouse button, whether or not the window was dragged.
    emit QGlobalData::Instance()->sigMainWndClicked();
    QDialog::mouseReleaseEvent(event);
}

MeetingroomRaiseHandWgt::MeetingroomRaiseHandWgt(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Dialog"));
    resize(46, 39);
    auto* button = new QPushButton(this);
    button->setObjectName(QStringLiteral("raiseHandButton"));
    button->setGeometry(0, 0, 46, 39);
    // The object name is used three times: here in the selector, in setObjectName and in the
    // slot's name. Change them together.
    button->setStyleSheet(
        QStringLiteral("#raiseHandButton {background: transparent; image: url(:/Image/fenzu 3_2x.png);}"));
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

void MeetingroomRaiseHandWgt::on_raiseHandButton_clicked()
{
    emit raiseHandWgtClicked();
}
