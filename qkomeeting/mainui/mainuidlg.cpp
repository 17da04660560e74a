/*
 * Runs the main window: a navigation bar beside a stack of two pages, with profile pop-ups, a grey
 * cover, a close prompt and a tray icon around them. Navigation clicks switch the page or toggle a
 * profile pop-up, whose state is kept as the checked state of the navigation bar's profile button.
 * The pages send their minimise, close and grey-cover requests here by signal, and meeting events
 * and logout leave through mainUiSignal. An application-wide event filter also watches clicks
 * outside this window, so the constructor's registrations have to be undone in the destructor.
 */
#include "mainuidlg.h"

#include "ckosignallistener.h"
#include "commonresources.h"
#include "dlgprofileenterprise.h"
#include "dualscreensource.h"
#include "extendscreenmanager.h"
#include "mainui_invitationdlg.h"
#include "mainui_close.h"
#include "mainuimeetingsharedlg.h"
#include "mainuimeetingwgt.h"
#include "mainuinavwgt.h"
#include "mainuiprofilefrm.h"
#include "mainuisettingwgt.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/sdksignal.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int kWidth = 920;
constexpr int kHeight = 600;
constexpr int kNavWidth = 64;
// Sent through the listener while the window is dragged; nobody acts on it.
constexpr int kMsgMainUiMoved = 65551;

// The manager may be null, which counts as not being in a meeting.
bool InMeeting()
{
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    return manager && manager->IsInMeeting();
}

} // namespace

// Builds everything up front and hidden where needed. The order matters in places: the pages must
// exist before the stack takes them, and the final size is read only after the shadow frame is
// added.
MainUiDlg::MainUiDlg(QWidget* parent) : QMainWindow(parent)
{
    InitCommonResources();
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainUiDlg"));
    resize(kWidth, kHeight);
    setStyleSheet(QStringLiteral("#MainUiDlg{background-color: rgba(255, 255, 255, 0);}"));
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralwidget"));
    central->resize(kWidth, kHeight);
    setCentralWidget(central);
    m_pFrame = new QFrame(central);
    m_pFrame->setObjectName(QStringLiteral("mainUiFrame"));
    m_pFrame->setGeometry(0, 0, kWidth, kHeight);
    m_pFrame->setStyleSheet(QStringLiteral("#mainUiFrame{background-color: #FFFFFF;border-radius: 8px;}"));
    m_pFrame->setFrameShape(QFrame::StyledPanel);
    m_pFrame->setFrameShadow(QFrame::Raised);
    setWindowTitle(QStringLiteral("Form"));

    // A global raw pointer to this window; the destructor clears it again so that it can't outlive
    // the object.
    CGlobal::Instance().m_pGrayProvider = this;
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    connect(QGlobalData::Instance(), &QGlobalData::sigShareMeetingInviteInfo, this,
            &MainUiDlg::onShowMeetingShareDlg);

    m_pProfileFrm = new MainUiProfileFrm(m_pFrame);
    m_pProfileFrm->hide();
    connect(m_pProfileFrm, &MainUiProfileFrm::profileFrmSignalGrayWindow, this, &MainUiDlg::mainUiGrayWindow);
    connect(m_pProfileFrm, &MainUiProfileFrm::profileFrmSignalDisableGrayWindow, this,
            &MainUiDlg::mainUiDisableGrayWindow);
    connect(m_pProfileFrm, &MainUiProfileFrm::profileFrmSignalLogout, this, &MainUiDlg::mainUiLogout);
    connect(m_pProfileFrm, &MainUiProfileFrm::sigFocusOutHide, this, &MainUiDlg::sltFocusOutHideProfilePage);
    m_pProfileEnterprise = new DlgProfileEnterprise(m_pFrame);
    m_pProfileEnterprise->hide();
    connect(m_pProfileEnterprise, &DlgProfileEnterprise::sigFocusOutHide, this,
            &MainUiDlg::sltFocusOutHideProfilePage);

    m_pGrayWidget = new QWidget(m_pFrame);
    m_pGrayWidget->setObjectName(QStringLiteral("mainUiGrayWidget"));
    m_pGrayWidget->setAttribute(Qt::WA_StyledBackground);
    m_pGrayWidget->hide();

    m_pMeetingWgt = new MainUiMeetingWgt(this);
    connect(m_pMeetingWgt, &MainUiMeetingWgt::mySig_Min, this, &MainUiDlg::myMinSlot);
    connect(m_pMeetingWgt, &MainUiMeetingWgt::mySig_Close, this, &MainUiDlg::myCloseSlot);
    connect(m_pMeetingWgt, &MainUiMeetingWgt::showGrayWindow, this, &MainUiDlg::mainUiGrayWindow);
    connect(m_pMeetingWgt, &MainUiMeetingWgt::hideGrayWindow, this, &MainUiDlg::mainUiDisableGrayWindow);
    connect(m_pMeetingWgt, &MainUiMeetingWgt::MainUiMeetingSignal, this, &MainUiDlg::on_MeetingEvent);

    m_pSettingWgt = new MainUISettingWgt(this);
    connect(m_pSettingWgt, &MainUISettingWgt::mySig_Min, this, &MainUiDlg::myMinSlot);
    connect(m_pSettingWgt, &MainUISettingWgt::mySig_Close, this, &MainUiDlg::myCloseSlot);
    connect(m_pSettingWgt, &MainUISettingWgt::showGrayWindow, this, &MainUiDlg::mainUiGrayWindow);
    connect(m_pSettingWgt, &MainUISettingWgt::hideGrayWindow, this, &MainUiDlg::mainUiDisableGrayWindow);
    connect(this, &MainUiDlg::mySig_ReverseNormal, m_pSettingWgt, &MainUISettingWgt::myReverseNormalSlot);

    m_pStackedWidget = new QStackedWidget(m_pFrame);
    // The order of these two calls fixes the page indexes that slotMainNavButtonClicked uses: 0
    // for meetings, 1 for settings. addWidget also makes the stack the pages' parent in place of
    // this window.
    m_pStackedWidget->addWidget(m_pMeetingWgt);
    m_pStackedWidget->addWidget(m_pSettingWgt);

    m_pNavWgt = new MainUiNavWgt(m_pFrame);
    m_pNavWgt->show();
    m_pNavWgt->SelectMeetingButton();
    connect(m_pNavWgt, &MainUiNavWgt::sigNavButtonClicked, this, &MainUiDlg::slotMainNavButtonClicked);

    auto* layout = new QHBoxLayout();
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pNavWgt, 0);
    layout->addWidget(m_pStackedWidget, 0);
    // Only the navigation bar and the stack are in the layout. The profile pages, the grey cover
    // and the close prompt are children of the frame outside it, so they can lie over the content
    // and are positioned by hand.
    m_pFrame->setLayout(layout);

    m_pCloseDlg = new mainui_close(m_pFrame);
    m_pCloseDlg->hide();
    connect(m_pCloseDlg, &mainui_close::sigHideMainui, this, &MainUiDlg::slotHideMainui);

    SetUpTray();
    connect(QGlobalData::Instance(), &QGlobalData::sigDeleteTrayIcon, this, &MainUiDlg::deleteTrayIcon);

    auto* invitationKey = new QShortcut(QKeySequence(tr("ctrl+m")), this);
    // Without this, holding the keys down would open one invitation dialog after another.
    invitationKey->setAutoRepeat(false);
    connect(invitationKey, &QShortcut::activated, this, &MainUiDlg::showInvitationDlg);
    qApp->installEventFilter(this);

    QGlobalFunc::AddShadowFrame(central, m_pFrame, 8, true, false);
    // Read after AddShadowFrame, so a size that it gives the central widget is the one the window
    // is fixed to.
    setFixedSize(central->size());

    connect(SDKSignal::GetInstance(), &SDKSignal::sigSignalAccGetUserInfoSuccess, this, [this] {
        qDebug() << "MainUiDlg sigSignalAccGetUserInfoSuccess";
        // The timer is bound to this window, so nothing runs if the window is destroyed within the
        // 15 ms. repaint() draws immediately rather than queueing, and hidden pages are passed
        // over.
        QTimer::singleShot(15, this, [this] {
            repaint();
            for (QWidget* page : {static_cast<QWidget*>(m_pSettingWgt), static_cast<QWidget*>(m_pMeetingWgt), static_cast<QWidget*>(m_pNavWgt)})
                if (page->isVisible())
                    page->repaint();
        });
    });
    // The display manager registers itself as the current display source.
    ExtendScreenManager::GetInstance();
    connect(DualScreenSource::Current(), &DualScreenSource::sgScreenChanged, this, &MainUiDlg::slotScreenChanged);
}

MainUiDlg::~MainUiDlg()
{
    // The application object outlives this window, so the filter is taken off before the members
    // it uses go away.
    qApp->removeEventFilter(this);
    // Cleared only while it still points here, so a provider registered later isn't wiped out.
    if (CGlobal::Instance().m_pGrayProvider == this)
        CGlobal::Instance().m_pGrayProvider = nullptr;
    // Deleting a child by hand also takes it out of its parent's list, so Qt doesn't delete it a
    // second time.
    delete m_pNavWgt;
}

void MainUiDlg::SetUpTray()
{
    hide();
    m_pTrayIcon = new QSystemTrayIcon(this);
    m_pTrayIcon->setIcon(QIcon(QStringLiteral(":/Image/current_Ver2x.png")));
    m_pOpenAction = new QAction(QStringLiteral("打开主界面"), this);
    connect(m_pOpenAction, &QAction::triggered, this, &MainUiDlg::on_showMainAction);
    m_pExitAction = new QAction(QStringLiteral("退出"), this);
    connect(m_pExitAction, &QAction::triggered, this, &MainUiDlg::on_exitAppAction);
    // setContextMenu doesn't take ownership, so the menu is given this window as its parent to be
    // freed with it.
    m_pTrayMenu = new QMenu(this);
    m_pTrayMenu->addAction(m_pOpenAction);
    m_pTrayMenu->addSeparator();
    m_pTrayMenu->addAction(m_pExitAction);
    m_pTrayIcon->setContextMenu(m_pTrayMenu);
    // Without a system tray (a bare X server, offscreen) the icon stays hidden.
    m_pTrayIcon->show();
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &MainUiDlg::on_activatedSysTrayIcon);
}

QWidget* MainUiDlg::ProfilePage() const
{
    return m_pProfileFrm;
}

QWidget* MainUiDlg::EnterpriseProfilePage() const
{
    return m_pProfileEnterprise;
}

void MainUiDlg::ResetPages()
{
    m_pNavWgt->on_meetingButton2_clicked(true);
    m_pMeetingWgt->ResetToMyMeetings();
    m_pSettingWgt->resetToGeneral();
}

void MainUiDlg::HideProfilePages()
{
    m_pProfileFrm->hide();
    m_pProfileEnterprise->hide();
}

// Looks only at the page that belongs to the current kind of login, and returns null when that
// page is hidden. The event filter, by contrast, checks both pages.
QWidget* MainUiDlg::VisibleProfilePage() const
{
    if (CKoAccountHelper::GetInstance().IsPrivateLoginUser())
        return m_pProfileEnterprise->isVisible() ? m_pProfileEnterprise : nullptr;
    return m_pProfileFrm->isVisible() ? m_pProfileFrm : nullptr;
}

// Needs a non-null pop-up and a position in screen coordinates. A window's geometry() is already
// in those; a child's pos() is relative to its parent, so a child at (64, 40) in a parent at (100,
// 100) is tested as a rectangle starting at (164, 140).
bool MainUiDlg::OutsideOf(QWidget* popup, const QPoint& globalPos) const
{
    // The pop-ups are windows of their own; a child one is mapped through its parent.
    const QRect area = popup->isWindow() ? popup->geometry()
                                         : QRect(popup->parentWidget()->mapToGlobal(popup->pos()), popup->size());
    return !area.contains(globalPos);
}

void MainUiDlg::showInvitationDlg()
{
    auto* popup = new mainui_invitationdlg(this, tr("大"), tr("zode"));
    popup->show();
}

void MainUiDlg::slotScreenChanged()
{
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    if (manager && manager->IsInMeeting())
        return;
    DualScreenSource* screens = DualScreenSource::Current();
    // The scale is read on both sides of the GetScreenQRects call, and the comparison relies on
    // that call refreshing it. Reading it only afterwards would compare the value with itself, and
    // the window would never move.
    const double before = screens->PrimaryScaleFactor();
    const int displays = screens->GetScreenQRects().size();
    if (screens->PrimaryScaleFactor() == before || displays != 2)
        return;
    // Waits half a second and then asks for the displays again, since they may have changed
    // meanwhile; an empty second rectangle leaves the window where it is. For a second display at
    // (1920, 0) of 1920 by 1080 and a window of 920 by 600, the target is (2420, 240).
    QTimer::singleShot(500, this, [this] {
        DualScreenSource* source = DualScreenSource::Current();
        source->GetScreenQRects();
        const QRect area = source->GetSecondScreenRect();
        if (area.isEmpty())
            return;
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    });
}

// An id of 0 is the profile button, 1 the meetings page and 2 the settings page. Any other id
// keeps the current page but still closes the profile pop-ups.
void MainUiDlg::slotMainNavButtonClicked(int iID)
{
    qDebug() << "[APP]slotMainNavButtonClicked receiver " << iID;
    if (iID != 0) {
        HideProfilePages();
        if (iID == 1)
            m_pStackedWidget->setCurrentIndex(0);
        else if (iID == 2)
            m_pStackedWidget->setCurrentIndex(1);
        m_pNavWgt->SetProfileChecked(false);
        return;
    }
    // The button's checked state is read here, not changed first, so it must already reflect the
    // click: unchecked means that the click was meant to close the pop-up.
    if (!m_pNavWgt->IsProfileChecked()) {
        HideProfilePages();
        m_pNavWgt->SetProfileChecked(false);
        return;
    }
    QWidget* popup = CKoAccountHelper::GetInstance().IsPrivateLoginUser() ? static_cast<QWidget*>(m_pProfileEnterprise)
                                                                          : static_cast<QWidget*>(m_pProfileFrm);
    popup->hide();
    popup->showNormal();
    // Places the pop-up against the right edge of the navigation bar, 40 px below its top. With
    // the bar at (100, 100) and 64 px wide, that is (164, 140) on screen, mapped back into the
    // parent when the pop-up isn't a window.
    const QPoint navTopLeft = m_pNavWgt->mapToGlobal(QPoint(0, 0));
    const QPoint target(navTopLeft.x() + m_pNavWgt->width(), navTopLeft.y() + 40);
    popup->move(popup->isWindow() ? target : popup->parentWidget()->mapFromGlobal(target));
    popup->raise();
    popup->setFocus();
}

void MainUiDlg::sltFocusOutHideProfilePage()
{
    if (!m_pNavWgt->IsProfileChecked())
        return;
    // The reset is delayed so that the click which took the focus can be handled while the profile
    // button still counts as checked. Binding the timer to this window drops the call if the
    // window is gone by then.
    QTimer::singleShot(400, this, [this] {
        HideProfilePages();
        m_pNavWgt->SetProfileChecked(false);
    });
}

// Closes a profile pop-up first, then covers everything right of the navigation bar: x 64, 856 px
// wide and 600 high. The bar itself stays uncovered. Calls aren't counted, so a single
// mainUiDisableGrayWindow removes the cover however often it was requested.
void MainUiDlg::mainUiGrayWindow()
{
    if (m_pNavWgt->IsProfileChecked()) {
        HideProfilePages();
        m_pNavWgt->SetProfileChecked(false);
    }
    m_pGrayWidget->resize(size());
    m_pGrayWidget->setGeometry(kNavWidth, 0, kWidth - kNavWidth, kHeight);
    m_pGrayWidget->setStyleSheet(QStringLiteral(
        "#mainUiGrayWidget{ background: rgba(0,0,0,51);border-top-right-radius: 8px;border-bottom-right-radius: 8px; }"));
    m_pGrayWidget->show();
    // Raised on each call because widgets shown or raised since then would otherwise lie above the
    // cover.
    m_pGrayWidget->raise();
}

void MainUiDlg::mainUiDisableGrayWindow()
{
    m_pGrayWidget->hide();
}

void MainUiDlg::myMinSlot()
{
    qDebug() << "DainUIDlg minimized";
    showMinimized();
}

// Three outcomes: the first close asks through the close prompt, later ones either exit the
// application when m_bMiniOrExit is true or only hide the window, which the tray icon can bring
// back.
void MainUiDlg::myCloseSlot()
{
    qDebug() << "[APP]DainUIDlg close";
    CGlobal& global = CGlobal::Instance();
    if (global.JudgeFirstCloseApp()) {
        m_pCloseDlg->show();
        m_pCloseDlg->raise();
    } else if (global.m_bMiniOrExit) {
        QGlobalData::AppHandleExit();
    } else {
        hide();
    }
}

void MainUiDlg::closeEvent(QCloseEvent* event)
{
    qDebug() << "[APP]closeEvent ignore";
    // Ignored before anything else, so Qt doesn't close the window itself and myCloseSlot alone
    // decides what happens.
    event->ignore();
    myCloseSlot();
}

void MainUiDlg::slotHideMainui()
{
    hide();
}

void MainUiDlg::on_activatedSysTrayIcon(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    on_showMainAction();
}

// The tray action depends on the session: in a meeting the request goes to the meeting room by
// signal, a logged-on user gets this window back, and anyone else is sent to the startup dialog.
// The meeting check comes first, so it wins even when the user is logged on.
void MainUiDlg::on_showMainAction()
{
    if (InMeeting()) {
        emit QGlobalData::Instance()->sigTrayIconHideMeetingRoom();
    } else if (CKoAccountHelper::GetInstance().IsUserLogon()) {
        showNormal();
        activateWindow();
        // Clears the minimised bit and adds the active one, leaving the other state bits as they
        // are.
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    } else {
        emit QGlobalData::Instance()->sigTrayIconShowstartupdlg();
    }
}

// During a meeting only a signal is sent and the application isn't ended from here; outside one it
// exits directly.
void MainUiDlg::on_exitAppAction()
{
    if (InMeeting())
        emit QGlobalData::Instance()->sigTrayIconExitMeeting();
    else
        QGlobalData::AppHandleExit();
}

void MainUiDlg::deleteTrayIcon()
{
    if (!m_pTrayIcon)
        return;
    delete m_pTrayIcon;
    // Reset so that a second sigDeleteTrayIcon finds null and returns instead of deleting twice.
    m_pTrayIcon = nullptr;
}

void MainUiDlg::mousePressEvent(QMouseEvent* event)
{
    m_bMaxAtPress = isMaximized();
    const QPoint pos = event->pos();
    const QRect top(0, 0, width(), 60);
    const QRect left(0, 0, m_pNavWgt->width() + 20, height());
    // A drag can start in the top 60 px or in a strip on the left 20 px wider than the navigation
    // bar. Presses that a child widget accepts don't arrive here.
    if (top.contains(pos) || left.contains(pos)) {
        m_bDragging = true;
        // Keeps the distance from the window's corner to the cursor. Pressing at (300, 250) with
        // the window at (200, 200) stores (100, 50), and a later cursor position of (350, 260)
        // puts the window at (250, 210).
        m_dragOffset = event->globalPos() - this->pos();
    } else {
        m_bDragging = false;
    }
    QWidget* popup = VisibleProfilePage();
    if (popup && OutsideOf(popup, event->globalPos())) {
        HideProfilePages();
        m_pNavWgt->SetProfileChecked(false);
    }
    QMainWindow::mousePressEvent(event);
}

void MainUiDlg::mouseMoveEvent(QMouseEvent* event)
{
    m_bMaxAtMove = isMaximized();
    if (m_bDragging) {
        move(event->globalPos() - m_dragOffset);
        CKoSignalListener::GetInstance()->Listener()->PostMsg(kMsgMainUiMoved, 0, 0);
    }
    QMainWindow::mouseMoveEvent(event);
}

void MainUiDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_bMaxAtRelease = isMaximized();
    // True when the window was maximised at the press but no longer at the last move or at the
    // release, so it was restored during the drag. Going to maximised and back to normal then sets
    // the state anew, and the settings page is told through mySig_ReverseNormal.
    if (m_bMaxAtPress && !m_bMaxAtMove && !m_bMaxAtRelease) {
        showMaximized();
        showNormal();
        emit mySig_ReverseNormal();
    }
    m_bDragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

// Installed on the application, so it sees the events of other windows and widgets as well. It
// only observes: the result comes from the base class, and no event is held back here.
bool MainUiDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (isVisible()) {
        // The event type is checked before the cast, as only mouse events may be read as
        // QMouseEvent. Only the button's checked state is reset here; the pop-up itself is hidden
        // elsewhere.
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            QWidget* popup = m_pProfileFrm->isVisible()
                                 ? static_cast<QWidget*>(m_pProfileFrm)
                                 : (m_pProfileEnterprise->isVisible() ? static_cast<QWidget*>(m_pProfileEnterprise) : nullptr);
            if (popup && OutsideOf(popup, mouse->globalPos()))
                m_pNavWgt->SetProfileChecked(false);
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The receiver gets the object that was pressed, so it can tell a press on its own
            // widgets from one outside them.
            emit QGlobalData::Instance()->sigMainUiSelectAppointDateTime(watched);
            emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainUiDlg::mainUiLogout()
{
    m_pSettingWgt->resetToGeneral();
    // Sent before the head picture is updated, so receivers connected directly have finished by
    // the time the navigation bar refreshes.
    emit mainUiSignal(65539, 1);
    m_pNavWgt->updateUserHead();
}

void MainUiDlg::on_MeetingEvent(int msg, uint param)
{
    emit mainUiSignal(msg, param);
}

void MainUiDlg::onShowMeetingShareDlg(void* pInfo)
{
    if (!pInfo)
        return;
    // The signal carries an untyped pointer, so the sender must pass a MeetingInviteInfo. It is
    // read only before exec(), and therefore needn't stay valid while the dialog is open.
    const auto* info = static_cast<const MeetingInviteInfo*>(pInfo);
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    auto* dialog = new MainUIMeetingShareDlg(manager ? manager->GetMainWindow() : this);
    dialog->ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg2.qss"), false);
    dialog->SetInvitation(info->inviter);
    dialog->SetShareUrl(info->joinUrl, QStringLiteral("#2B2F37"));
    dialog->SetMeetingNumber(info->meetingNumber);
    dialog->SetMeetingPassword(info->password);
    dialog->SetMeetingTheme(info->theme);
    dialog->SetRepeatCycle(info->recurrence);
    dialog->SetMeetingStartTime(info->start.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    dialog->SetMeetingEndTime(info->end.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    dialog->InitShadowFrame();
    mainUiGrayWindow();
    // Blocks in an event loop of its own until the dialog ends, so the grey cover is put up before
    // it and removed after it. The dialog is deleted by hand afterwards because its parent would
    // otherwise keep it.
    dialog->exec();
    mainUiDisableGrayWindow();
    delete dialog;
}

void MainUiDlg::showEvent(QShowEvent* event)
{
    qDebug() << "geometry: " << geometry() << "isMinimized: " << isMinimized();
    // Each show starts with the profile button unchecked, whatever state it had when the window
    // was hidden.
    m_pNavWgt->SetProfileChecked(false);
    QMainWindow::showEvent(event);
}
