/*
 * Drives a frameless dialog that switches between extended and cloned displays and swaps the two
 * screens. Clicks go to ExtendScreenManager, which holds the mode; meanwhile the dialog shows a
 * loading indicator and disables itself. A single-shot timer then calls UpdateState, which reads
 * the mode back and enables the dialog again. The dialog stores no mode of its own, so its buttons
 * follow GetDisplayMode at each show and each update.
 */
#include "multidisplayconfigdlg.h"

#include "extendscreenmanager.h"
#include "loginwidgets.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "qtvideohelper.h"
#include "roomcontrolsresources.h"
#include "roomformhelpers.h"
#include "common/utility.h"

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {
// The wait between a change and the read-back. The timer alone ends the busy state, whatever the
// manager returned.
constexpr int kBusyMs = 2000;
} // namespace

MultiDisplayConfigDlg::MultiDisplayConfigDlg(QWidget* parent)
    : QDialog(parent)
{
    // Comes before the icon and style sheet are set, since their ":/" paths resolve only in
    // registered Qt resources.
    InitRoomControlsResources();
    setObjectName(QStringLiteral("MultiDisplayConfigDlg"));
    setWindowTitle(QStringLiteral("Dialog"));
    resize(400, 215);
    auto* frame = MakeNamedChild<QFrame>(this, "frame", QRect(0, 0, 401, 241));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    lblSubtitle = MakeNamedChild<QLabel>(frame, "lblSubtitle", QRect(20, 13, 81, 22));
    lblSubtitle->setText(QStringLiteral("双屏模式"));
    MakeNamedChild<QLabel>(frame, "lblSwitcher", QRect(20, 69, 81, 20))->setText(QStringLiteral("显示模式"));
    radioButton = MakeNamedChild<QRadioButton>(frame, "radioButton", QRect(142, 72, 89, 16));
    radioButton->setText(QStringLiteral("扩展"));
    radioButton_2 = MakeNamedChild<QRadioButton>(frame, "radioButton_2", QRect(252, 72, 89, 16));
    radioButton_2->setText(QStringLiteral("复制"));
    MakeNamedChild<QLabel>(frame, "lblSwitcher_2", QRect(20, 125, 71, 20))->setText(QStringLiteral("切换"));
    pbSwitchMasterandslave = MakeNamedChild<QPushButton>(frame, "pbSwitchMasterandslave", QRect(140, 118, 161, 41));
    pbSwitchMasterandslave->setText(QStringLiteral("主副屏切换"));
    pbClose = MakeNamedChild<QPushButton>(frame, "pbClose", QRect(360, 13, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIcon(QIcon(QStringLiteral(":/Image/login/guanbi copy 2_2x.svg")));
    // Binds slots named on_<object name>_<signal> to children with that object name, so it must
    // run after the children exist. Renaming a child or its slot alone breaks the connection
    // without a compile error.
    QMetaObject::connectSlotsByName(this);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingmultidisplaydlg.qss"));
    // With the dialog 400 wide and the label 81, x becomes (400 - 81) / 2 = 159.
    lblSubtitle->move((width() - lblSubtitle->width()) / 2, 16);
    lblSubtitle->setAlignment(Qt::AlignCenter);
    QGlobalFunc::AddShadowFrame(this, frame, 4, false, false);
    connect(QGlobalData::Instance(), &QGlobalData::sigShowMainWidget, this, &QWidget::close);
    m_pLoading = new LoadingWgt(this);
    m_pLoading->hide();
    // The dialog is not visible yet, so this sets the swap button but leaves the radio buttons to
    // showEvent.
    UpdateState();
}

MultiDisplayConfigDlg::~MultiDisplayConfigDlg()
{
    m_pLoading->deleteLater(); // a child: it goes with the dialog at the latest
}

// The display manager keeps the mode; the dialog only asks it.
int MultiDisplayConfigDlg::GetDisplayMode()
{
    return ExtendScreenManager::GetInstance()->GetDisplayMode();
}

// Any mode but 1 checks the extend button, so an unknown mode 0 does too. setChecked does not emit
// clicked, so the mode-changing slots are not triggered from here.
void MultiDisplayConfigDlg::CheckModeButton(int mode)
{
    (mode == 1 ? radioButton_2 : radioButton)->setChecked(true);
}

void MultiDisplayConfigDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    const int mode = GetDisplayMode();
    qDebug() << "[APP]MultiDisplayConfigDlg::showEvent, iDualScreenMode:" << mode;
    CheckModeButton(mode);
    pbSwitchMasterandslave->setEnabled(mode != 1);
    QGlobalFunc::MoveToAppCenter(this);
}

// Shared by both radio buttons. A refusal by the manager is only logged: the flow goes on, and the
// delayed UpdateState moves the check mark back. For example, if clone is refused while mode 2
// holds, radioButton is checked again.
void MultiDisplayConfigDlg::ChangeMode(int mode, const char* logLine)
{
    // Clicking the mode already in force must not start a busy period.
    if (GetDisplayMode() == mode)
        return;
    qDebug() << logLine;
    SetBusy(true);
    const auto wanted = mode == 1 ? ExtendScreenManager::DisplayMode_Clone : ExtendScreenManager::DisplayMode_Extend;
    if (!ExtendScreenManager::GetInstance()->SetSecondaryDisplayMode(wanted))
        qDebug() << "[APP]MultiDisplayConfigDlg: the display mode was not changed";
    raise();
    // Passing the dialog as context drops the call if the dialog is destroyed before the time is
    // up.
    QTimer::singleShot(kBusyMs, this, &MultiDisplayConfigDlg::UpdateState);
}

void MultiDisplayConfigDlg::on_radioButton_clicked()
{
    ChangeMode(2, "[APP]will set to Extend mode");
}

void MultiDisplayConfigDlg::on_radioButton_2_clicked()
{
    ChangeMode(1, "[APP]will set to Clone mode");
}

// Compares no mode and looks at no result: the manager acts first, then the hub signal goes out,
// then QtVideoHelper is called. The same delayed UpdateState as in ChangeMode ends the busy state.
void MultiDisplayConfigDlg::on_pbSwitchMasterandslave_clicked()
{
    SetBusy(true);
    // The manager moves the room and the second-display window.
    ExtendScreenManager::GetInstance()->UserSwitchPrimaryAndExtendScreen(true, true);
    emit QGlobalData::Instance()->sigSwitchPrimaryAndSecondScreen();
    QtVideoHelper::ChangePrimaryScreen(true);
    raise();
    QTimer::singleShot(kBusyMs, this, &MultiDisplayConfigDlg::UpdateState);
}

void MultiDisplayConfigDlg::on_pbClose_clicked()
{
    close();
}

void MultiDisplayConfigDlg::UpdateState()
{
    const int mode = GetDisplayMode();
    pbSwitchMasterandslave->setEnabled(mode == 2);
    // A change the system refused shows as the mode that still holds.
    if (isVisible())
        CheckModeButton(mode);
    SetBusy(false);
}

void MultiDisplayConfigDlg::SetBusy(bool busy)
{
    if (!m_pLoading)
        return;
    if (busy) {
        m_pLoading->move((width() - m_pLoading->width()) / 2, (height() - m_pLoading->height()) / 2);
        // Hiding first gives the indicator a fresh show event even when SetBusy(true) is called
        // twice in a row.
        m_pLoading->hide();
        m_pLoading->showNormal();
        m_pLoading->raise();
        // Disables the children as well, so neither a second mode change nor the close button can
        // be clicked until SetBusy(false).
        setEnabled(false);
    } else {
        m_pLoading->hide();
        setEnabled(true);
    }
}

void MultiDisplayConfigDlg::mousePressEvent(QMouseEvent* event)
{
    // Press and move share m_bPressed and m_ptDragOffset through the two helpers; the release
    // handler clears the flag.
    BeginBodyDrag(this, event, m_bPressed, m_ptDragOffset);
    QDialog::mousePressEvent(event);
}

void MultiDisplayConfigDlg::mouseMoveEvent(QMouseEvent* event)
{
    ContinueBodyDrag(this, event, m_bPressed, m_ptDragOffset);
    QDialog::mouseMoveEvent(event);
}

void MultiDisplayConfigDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    QDialog::mouseReleaseEvent(event);
}
