// The application manager's windows, invitations, device lists and the
// end of a meeting.
#include "velmoraappmanager.h"

#include "appdlgbase.h"
#include "mainuidlg.h"
#include "mainuiexperienceinfo.h"
#include "appmeetingcontrol.h"
#include "cprocesshelper.h"
#include "dlgtormsgbox.h"
#include "firstpaint.h"
#include "ipchelper.h"
#include "loginmsgids.h"
#include "mainui_messagebox.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <reportqueue/reportqueue.h>

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QUrl>

namespace {

// Both texts are plain UTF-8 bytes and are converted with QString::fromUtf8 where they are shown,
// so this file has to stay UTF-8 encoded.
const char kInMeetingRefusal[] = "已在会议中，不能加入其它会议或重复进会！";
const char kNetworkFailure[] = "网络异常，请检查网络";

// Uses the available area, which leaves out task bars, and adds its origin because that area need
// not start at 0,0. An area at 0,40 of 1920x1040 and a window of 800x600 give x = 560 and y = 40 +
// 220 = 260.
void CentreOnFirstScreen(QWidget* window)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QRect area = screens.at(0)->availableGeometry();
    window->move(area.x() + (area.width() - window->width()) / 2, area.y() + (area.height() - window->height()) / 2);
}

// Opens a saved folder once; a folder that is gone keeps its value.
void OpenSavedFolder(QString& folder)
{
    if (folder.isEmpty() || !QDir(folder).exists())
        return;
    const bool opened = QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    qDebug() << "open " << folder << (opened ? " ok" : " fail");
    // The value is cleared whether or not the open succeeded, so one saved folder leads to one
    // attempt and a later meeting end does not open it again.
    folder.clear();
}

} // namespace

// ---- windows --------------------------------------------------------------

void VelmoraAppManager::LoadDeviceLists()
{
    // velmoraInitialize, MainWindow and OnInvite all call this, and whichever comes first does the
    // loading. Later microphone and speaker changes arrive through OnDeviceChange instead.
    if (m_devicesListed)
        return;
    // Set before the loading starts: the refresh calls emit signals, and a slot that led back here
    // would otherwise load everything a second time.
    m_devicesListed = true;
    CKoRTCHelper::GetInstance().RefreshCameraListInfo();
    RefreshMicDevicesInfo();
    RefreshSpeakerDevicesInfo();
    CGlobal::Instance().LoadAudioDevInfoFromMfcVer();
}

// Builds the start-up window, then branches on the start type: 0 restores a saved login, 1 and 2
// log in with the data held by CGlobal. The main window is made either by the first-paint callback
// or by the branch for 1 and 2, whichever runs first.
void VelmoraAppManager::velmoraInitialize()
{
    // An ordinary start lists the devices after the start-up window's first
    // frame (nothing on it shows them); a chat-app start shows the main
    // window at once, which reads them.
    if (CGlobal::m_startType != 0)
        LoadDeviceLists();
    // MainWindow() returns null until this is set, so it has to come before the on_dialogManage
    // call further down, which needs the main window.
    m_initialized = true;

    auto* window = new AppDlgBase(this);
    connect(window, &AppDlgBase::appStartupTo, this, &VelmoraAppManager::on_dialogManage);
    connect(window, &AppDlgBase::appStartupClose, this, &VelmoraAppManager::on_dialogManage);
    CentreOnFirstScreen(window);
    m_startWindow = window;
    window->show();
    window->raise();
    m_currentWindow = window;
    qDebug() << "[APP]start-up window shown";
    // The paint callback can run after this manager is gone; the QPointer is null by then and the
    // callback only logs.
    QPointer<VelmoraAppManager> self(this);
    FirstPaintNotice::Watch(window, [self] {
        qDebug() << "[APP]start-up window painted";
        // Ready before it is asked for, but after the first frame. Its
        // device lists bring in the media engine: loaded beside the start-up,
        // it held the window's GL and plugin loads on the loader's lock.
        if (self)
            self->MainWindow();
    });

    const int startType = CGlobal::m_startType;
    if (startType == 0) {
        CKoAccountHelper::GetInstance().ProcessLogin(Restore);
    } else if (startType == 1 || startType == 2) {
        // Creates the main window if needed, hides the start-up window and makes the main window
        // the current one, all before the login begins.
        on_dialogManage(APP_MSG_SHOW_MAINUI, 0);
        const std::string data = CGlobal::Instance().getLoginDatas();
        qDebug() << "LoginWithDatas:";
        CKoAccountHelper::GetInstance().SetLoginWithDatasNotFreshToken(true);
        CKoAccountHelper::GetInstance().LoginWithDatas(data);
    }

    // For start types 1 and 2 the main window was shown just above and is hidden again here. It
    // stays built and remains m_currentWindow, so later notices still have a parent.
    if (startType != 0 && m_mainWindow)
        m_mainWindow->hide();
    m_checkTimer.start();
}

// Creates the main window on the first call after initialization and returns the same one
// afterwards. Before initialization the result is null, so callers test it before use.
QWidget* VelmoraAppManager::MainWindow()
{
    if (m_mainWindow || !m_initialized)
        return m_mainWindow;
    // Its settings pages read the device lists when they are made.
    LoadDeviceLists();
    auto* main = new MainUiDlg();
    main->setWindowTitle(CGlobal::Instance().GetAppName());
    main->setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    CentreOnFirstScreen(main);
    connect(main, &MainUiDlg::mainUiSignal, this, &VelmoraAppManager::on_dialogManage);
    // RunModalNotice emits these two signals around its message box; the connections carry them to
    // the main window.
    connect(this, &VelmoraAppManager::showGrayWindow, main, &MainUiDlg::mainUiGrayWindow);
    connect(this, &VelmoraAppManager::hideGrayWindow, main, &MainUiDlg::mainUiDisableGrayWindow);
    // Stored before the two experience windows are built, so a call to MainWindow() from within
    // their construction would get this window and not make a second one.
    m_mainWindow = main;

    auto* experience = new MainUIMeetingExperience(main);
    connect(experience, &MainUIMeetingExperience::feedbackBtnClicked, this, &VelmoraAppManager::feedbackBtnSlot);
    m_experience = experience;
    m_experienceInfo = new MainUIExperienceInfo(main);
    return main;
}

// The common slot for the start-up window's and the main window's signals, also called directly by
// this class. A message without a case below still refreshes the in-meeting flag and changes no
// window.
void VelmoraAppManager::on_dialogManage(int message, uint param)
{
    Q_UNUSED(param);
    // A window change while the meeting room is still open does not end the
    // meeting: the flag would let a second join through.
    if (!GetMeetingRoomWidget())
        m_bInMeeting = false;
    switch (message) {
    case APP_MSG_APP_CLOSE:
        qDebug() << "[APP]APP_MSG_APP_CLOSE close";
        QGlobalData::AppHandleExit();
        break;
    case APP_MSG_SHOW_STARTUP:
        if (auto* main = qobject_cast<MainUiDlg*>(m_mainWindow.data()))
            main->ResetPages();
        if (m_mainWindow)
            m_mainWindow->hide();
        CGlobal::Instance().SetSignalSysCfgLastVersion(0);
        if (m_startWindow) {
            auto* startup = qobject_cast<AppDlgBase*>(m_startWindow.data());
            // Runs before the start type is looked at. With start type 0 the window is shown
            // afterwards in any case; with another type its visibility is left to what
            // ShowStartupOrHide did.
            if (startup)
                startup->ShowStartupOrHide();
            // After a chat-application start the window only hides and the client ends.
            if (!startup || CGlobal::m_startType == 0)
                m_startWindow->show();
            m_currentWindow = m_startWindow;
        }
        break;
    case APP_MSG_SHOW_MAINUI:
        if (m_startWindow)
            m_startWindow->hide();
        // MainWindow() may build the window here for the first time. If it returns null, nothing
        // is shown and m_currentWindow keeps its value.
        if (QWidget* main = MainWindow()) {
            main->show();
            main->raise();
            m_currentWindow = main;
        }
        break;
    default:
        break;
    }
}

void VelmoraAppManager::BringForward(QWidget* window)
{
    // Top-most for a moment brings it above other programs' windows.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing a window flag hides a visible window in Qt, so each of the two changes needs its
    // own show().
    window->show();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    window->show();
    m_currentWindow = window;
    window->raise();
    // Brings the window back to its normal size if it was minimized or maximized.
    window->showNormal();
}

// ---- invitations, raise requests, companion starts -------------------------

void VelmoraAppManager::ShowInMeetingRefusal()
{
    // OnInvite and slotLCStartApp call this and return right after it, so the running meeting is
    // left as it is.
    QDlgMessageBox::GetInstance(nullptr, true)
        ->ShowMessageOverParent(QString::fromUtf8(kInMeetingRefusal), QStringLiteral("确定"), QString(), 0,
                                QStringLiteral("提示"));
}

// The id argument serves the log only. The work is handed to slotTimerInviteJoinMeeting, which
// joins at once or waits until the user is ready.
void VelmoraAppManager::OnInvite(QString meetingId, QString pwd)
{
    // The join uses s_qstrMeetingID and s_qstrMeetingPwd; the password
    // argument is never logged.
    Q_UNUSED(pwd);
    qDebug() << "[APP]OnInvite";
    qDebug() << "[APP]OnInvite, qstrMeetingID:" << meetingId;
    // A meeting joined before the start-up window's first frame finds its devices.
    LoadDeviceLists();
    if (m_bInMeeting) {
        ShowInMeetingRefusal();
        qDebug() << "[APP]m_bInMeeting==true";
        return;
    }
    // A visible start-up window is preferred. Otherwise the main window is taken if it exists; it
    // is not created for this purpose, and with neither present nothing is raised.
    QWidget* window = (m_startWindow && m_startWindow->isVisible()) ? m_startWindow.data() : m_mainWindow.data();
    if (window)
        BringForward(window);
    CGlobal::Instance().m_bInviteJoin = true;
    slotTimerInviteJoinMeeting();
}

// Joins only when the user is valid, or logged in without a user, and s_bHandleUpgrade is true.
// While either condition is missing it arms the timer for 1000 ms and returns without joining.
void VelmoraAppManager::slotTimerInviteJoinMeeting()
{
    qDebug() << "[APP]VelmoraAppManager::OnInvite, qstrMeetingID:" << s_qstrMeetingID
             << ",s_bHandleUpgrade:" << s_bHandleUpgrade;
    const bool userReady =
        CKoSignalHelper::GetInstance().IsUserValid() || CKoAccountHelper::GetInstance().IsLoginWithoutUser();
    if (!userReady || !s_bHandleUpgrade) {
        // Starting a QTimer that is already running restarts it, so several invitations during the
        // wait share one pending timeout.
        m_inviteTimer.start(1000);
        return;
    }
    // Stopped before the join, so a timeout still pending cannot start a second one.
    m_inviteTimer.stop();
    QString name = QGlobalFunc::GetLastJoinName();
    if (name.isEmpty())
        name = QStringLiteral("电脑用户");
    qDebug() << "qstrNickName:" << name;
    // The timer is already stopped here, so without a controller this invitation ends with the
    // warning and is not tried again.
    if (!m_meetingControl) {
        qWarning() << "[APP]no meeting controller, invitation not joined, meetingId:" << s_qstrMeetingID;
        return;
    }
    // The id and password are read from the statics at this moment, so if they changed during the
    // wait, the newer values are used.
    m_meetingControl->EnterMeeting(s_qstrMeetingID.toUtf8(), name.toUtf8(), s_qstrMeetingPwd.toUtf8());
}

// During a meeting only the room window is brought up, and the start-up and main windows stay as
// they are even if no room widget is found.
void VelmoraAppManager::OnRaiseApp()
{
    qDebug() << "[APP]OnRaiseApp";
    if (IsInMeeting()) {
        if (QWidget* room = GetMeetingRoomWidget()) {
            // Passing through the minimized state forces a real change of window state;
            // showNormal() on a window that is already normal but covered might leave it behind
            // the others.
            room->showMinimized();
            room->showNormal();
            room->raise();
        }
        return;
    }
    // A logged-on user gets the main window, created now if it does not exist yet; anyone else
    // gets the start-up window. Either may be null.
    QWidget* window = CKoAccountHelper::GetInstance().IsUserLogon() ? MainWindow() : m_startWindow.data();
    if (window) {
        window->showMinimized();
        window->showNormal();
        window->activateWindow();
    }
}

void VelmoraAppManager::slotLCStartApp()
{
    if (m_bInMeeting) {
        ShowInMeetingRefusal();
        qDebug() << "[APP]slotLCStartApp m_bInMeeting==true";
        return;
    }
    CGlobal& global = CGlobal::Instance();
    // The platform, user and company values come from CGlobal, so they have to be filled in before
    // this slot runs.
    CKoAccountHelper::GetInstance().LoginWithThirdBind(global.m_qstrThirdPlatformID.toUtf8().toStdString(),
                                                      global.m_qstrThirdUserID.toUtf8().toStdString(),
                                                      global.m_qstrCompanyCode.toUtf8().toStdString());
}

// ---- device lists ---------------------------------------------------------

namespace {

// Entry 0 is the system's default device; the engine's devices follow.
bool RefreshDeviceList(IKoCloudRTCDeviceCollection* devices, const char* defaultId, std::vector<RTCDeviceRecord>& list,
                       const char* countLog, const char* entryLog, bool logId)
{
    // Without a collection the old list stays untouched, and the false result keeps the callers
    // from announcing a refresh.
    if (!devices)
        return false;
    list.clear();
    const uint32_t count = devices->GetCount();
    qDebug() << countLog << count;
    // The default entry is added only if a real device exists, so an empty list means no device;
    // OnDeviceChange relies on that. Two microphones give three entries, none gives zero.
    if (count > 0) {
        RTCDeviceRecord first;
        first.strName = "系统默认";
        first.strId = defaultId ? defaultId : "";
        first.iIndex = 0;
        first.iDevIndex = 0;
        qDebug() << entryLog << QString::fromStdString(first.strName) << ",i:" << 0;
        list.push_back(first);
    }
    for (uint32_t i = 0; i < count; ++i) {
        RTCDeviceRecord record;
        // The engine's strings are checked because building a std::string from a null pointer is
        // undefined.
        const char* name = devices->GetDeviceName(i);
        const char* id = devices->GetDeviceId(i);
        record.strName = name ? name : "";
        record.strId = id ? id : "";
        // Shifted by one to make room for the default entry: engine device 0 gets index 1, which
        // is also its position in the list.
        record.iIndex = int(i) + 1;
        record.iDevIndex = int(i) + 1;
        if (logId)
            qDebug() << entryLog << QString::fromStdString(record.strName) << ",i:" << i + 1
                     << ",devID:" << QString::fromStdString(record.strId);
        else
            qDebug() << entryLog << QString::fromStdString(record.strName) << ",i:" << i + 1;
        list.push_back(record);
    }
    return true;
}

} // namespace

// The signal goes out only after the list has been rebuilt, so its slots read the new entries.
void VelmoraAppManager::RefreshMicDevicesInfo()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (RefreshDeviceList(rtc.GetMicDevicesList(), rtc.GetDefaultMicID(), rtc.m_vecMicDevices,
                          "[APP]RefreshMicDevicesInfo micNum:", "[APP]micName:", true))
        emit QGlobalData::Instance()->sigHadRefreshMicDevices();
}

void VelmoraAppManager::RefreshSpeakerDevicesInfo()
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    if (RefreshDeviceList(rtc.GetSpeakerDevicesList(), rtc.GetDefaultSpeakerID(), rtc.m_vecSpeakerDevices,
                          "[APP]RefreshSpeakerDevicesInfo speakCount:", "[APP]speakName:", false))
        emit QGlobalData::Instance()->sigHadRefreshSpeakDevices();
}

// Rebuilds the list that changed, reports the microphone state, then drops the current devices
// that no longer exist. Losing the last microphone (type 0) empties the list, sends
// UpdateHasMic(false) and, once HasMic() is false, resets the current microphone.
void VelmoraAppManager::OnDeviceChange(quint64 wParam, quint64 lParam)
{
    Q_UNUSED(lParam);
    // wParam carries the address of the change record. It is only read during this call and not
    // released here.
    const auto* change = reinterpret_cast<const RTCDeviceChangeRecord*>(static_cast<uintptr_t>(wParam));
    if (!change)
        return;
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    bool rebuilt = true;
    if (change->iDeviceType == 0)
        RefreshMicDevicesInfo();
    else if (change->iDeviceType == 1)
        RefreshSpeakerDevicesInfo();
    else
        rebuilt = false;
    // Sent after a speaker change as well, since it depends only on the microphone list. Types
    // other than 0 and 1 rebuild no list and skip it.
    if (rebuilt)
        CKoSignalHelper::GetInstance().UpdateHasMic(!rtc.m_vecMicDevices.empty());
    const bool hasMic = rtc.HasMic();
    const bool hasSpeaker = rtc.HasSpeaker();
    const bool hasCamera = rtc.HasCamera();
    qDebug() << "[APP]bHasMic:" << hasMic << ",bHasSpeaker:" << hasSpeaker << ",bHasCamera:" << hasCamera;
    // These resets run for every device type and follow the engine's own answers, not the lists
    // built above.
    if (!hasMic)
        rtc.ResetCurMic();
    if (!hasSpeaker)
        rtc.ResetCurSpeaker();
    if (!hasCamera)
        rtc.ResetCurCamera();
}

// ---- meeting start and end ------------------------------------------------

void VelmoraAppManager::OnMeetingStarted()
{
    qDebug() << "[APP]OnMeetingStarted";
    if (m_startWindow)
        m_startWindow->hide();
    if (m_mainWindow)
        m_mainWindow->hide();
    // From here on OnInvite and slotLCStartApp refuse to start another meeting, until
    // OnMeetingEnded clears the flag or on_dialogManage finds the room gone.
    m_bInMeeting = true;
}

// Only releases the flag that blocks a second join. Notices, windows and reports belong to
// OnShowMainWidget and slotEndMeeting.
void VelmoraAppManager::OnMeetingEnded(int code, QString message)
{
    Q_UNUSED(code);
    Q_UNUSED(message);
    m_bInMeeting = false;
}

void VelmoraAppManager::OnShowMainWidget(int code, QString message)
{
    qDebug() << "sigShowMainWidget, iExitCode:" << code << ", qstrExitMsg:" << message;
    // Without a controller the notice is empty, so no box appears and the end of the meeting goes
    // straight on.
    const QString notice = m_meetingControl ? m_meetingControl->RoomExitNotice() : QString();
    if (GetMeetingRoomWidget() && !notice.isEmpty())
        DlgTORMsgBox::ShowTORMsgBox(QString(), notice, nullptr, nullptr, true, QStringLiteral("确定"), QString(), false);
    slotEndMeeting(code, message);
}

// A failed write is only logged, so neither the end of a meeting nor the rating window is held up
// by it.
void VelmoraAppManager::WriteReport(int code)
{
    IPCHelper& queue = IPCHelper::GetInstance();
    if (!queue.WriteItem(code))
        qWarning() << "[APP]report not queued:" << QString::fromStdString(queue.GetLastError());
}

// The order is: queue the log report, reload local settings, show the end notice, bring back a
// window, offer the rating, open saved folders. In the chat variant, messages go through
// CProcessHelper and neither the main window nor the rating window is shown.
void VelmoraAppManager::slotEndMeeting(int endCode, QString endMessage)
{
    qDebug() << "endCode:" << endCode << ", endMessage:" << endMessage;
    CGlobal& global = CGlobal::Instance();
    if (global.IsExitMeetingAutoLogReport()) {
        qDebug() << "Meeting is finish, will auto report log.";
        WriteReport(reportqueue::REPORT_MEETING_LOG);
    } else {
        qDebug() << "Meeting is finish, not auto report log.";
    }
    global.LoadLocalMeetingMute();
    global.LoadLocalMeetingTips();
    global.LoadLocalMeetingAllowCancelMute();
    global.LoadLocalMeetingShareDesktop();

    const bool chatVariant = global.IsKoChatMeeting();
    // These four codes show the message they came with, whether or not the user is logged on; with
    // an empty message they show nothing. Codes 65564 and 65566 are handled below, for a logged-on
    // user only.
    const bool endNotice = endCode == 65562 || endCode == 65563 || endCode == 65565 || endCode == 65567;
    if (endNotice && !endMessage.isEmpty()) {
        if (chatVariant)
            CProcessHelper::GetInstance()->DisplayKLMsg(endMessage);
        else
            QDlgMessageBox::GetInstance(MainWindow(), false)
                ->ShowMessageOverParent(endMessage, QStringLiteral("我知道了"), QString(), 0, QStringLiteral("提示"));
    }

    if (CKoAccountHelper::GetInstance().IsUserLogon()) {
        if (!chatVariant)
            if (QWidget* main = MainWindow())
                main->show();
        if (endCode == 65564) {
            if (chatVariant) {
                CProcessHelper::GetInstance()->DisplayKLMsg(QString::fromUtf8(kNetworkFailure));
            } else {
                // The room is hidden first so that it does not stay on screen behind the modal
                // notice.
                if (QWidget* room = GetMeetingRoomWidget(); room && room->isVisible())
                    room->hide();
                // Blocks until the user closes the box, so the rating window and the saved folders
                // come after it.
                RunModalNotice(QString::fromUtf8(kNetworkFailure));
            }
        } else if (endCode == 65566 && !endMessage.isEmpty()) {
            if (chatVariant)
                CProcessHelper::GetInstance()->ToastKLMsg(endMessage);
            else
                Toast::showTip(endMessage, nullptr, QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        }
    } else {
        on_dialogManage(65539, 0);
    }

    // GetExperienceDialog() is tested in the condition before m_experience is used below.
    if (!chatVariant && global.m_bFeedBack && GetExperienceDialog()) {
        m_experience->showNormal();
        m_experience->raise();
        QGlobalFunc::MoveToAppCenter(m_experience);
    }

    OpenSavedFolder(s_qstrWhiteboardDir);
    OpenSavedFolder(s_qstrRecordDir);
}

// Shows one notice and returns when it is closed. Both ways out emit hideGrayWindow, so each
// showGrayWindow is matched.
bool VelmoraAppManager::RunModalNotice(const QString& text)
{
    emit showGrayWindow();
    QWidget* parent = m_currentWindow ? m_currentWindow.data() : m_mainWindow.data();
    // The nothrow form gives null instead of an exception when memory for the box runs out, which
    // is what the test below relies on.
    auto* box = new (std::nothrow) MainUIMessageBox(text, parent);
    if (!box) {
        qDebug() << "nullptr == pDlgMsgBox";
        emit hideGrayWindow();
        return false;
    }
    box->setObjectName(QStringLiteral("appNoticeBox"));
    box->SetTipVisible(false);
    box->setWindowFlags(box->windowFlags() | Qt::WindowStaysOnTopHint);
    box->setWindowModality(Qt::ApplicationModal);
    // exec() runs its own event loop, so other slots of this class can be called before it
    // returns.
    box->exec();
    delete box;
    emit hideGrayWindow();
    return true;
}

// ---- permission prompts, rating, feedback configuration --------------------

void VelmoraAppManager::ShowPermissionPrompt(QDlgMessageBox* box, const QString& title, const QString& message,
                                             int msgId)
{
    // Exactly one connection, however often a prompt is raised.
    disconnect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &VelmoraAppManager::onEndDlgMsg);
    // Connected before the box is shown, so that an early answer still arrives. The answer comes
    // through the shared signal with msgId as its tag.
    connect(QGlobalData::Instance(), &QGlobalData::sigEndDlgMessage, this, &VelmoraAppManager::onEndDlgMsg);
    box->ShowMessage(message, QStringLiteral("马上授权"), QStringLiteral("取消"), msgId, title);
}

void VelmoraAppManager::onEndDlgMsg(int iEndType, int iMsgTag)
{
    // The signal belongs to the shared QGlobalData object, so tags from other boxes can arrive
    // too; they are passed over.
    if (iMsgTag == 27 || iMsgTag == 28 || iMsgTag == 29)
        qDebug() << "[APP]VelmoraAppManager::onEndDlgMsg iEndType:" << iEndType << ",iMsgTag:" << iMsgTag;
}

// 0 queues a good rating and 1 opens the details window if there is one. The rating window is
// hidden afterwards for every value.
void VelmoraAppManager::feedbackBtnSlot(int value)
{
    if (value == 0)
        WriteReport(reportqueue::REPORT_GOOD);
    else if (value == 1 && GetExperienceInfo())
        m_experienceInfo->show();
    if (m_experience)
        m_experience->hide();
}

void VelmoraAppManager::onSetFeedBackConfig(QString key, QString value)
{
    DataManager::GetInstance().SetConfig(key, value);
}

void VelmoraAppManager::onGetFeedBackConfig()
{
    // The stored value is a wide string, while the signalling side takes UTF-8 in a std::string,
    // hence the conversion through QString.
    const std::wstring text = DataManager::GetInstance().GetConfig(QStringLiteral("feedback_issues"));
    CKoSignalHelper::GetInstance().SetFeedConfig(QString::fromStdWString(text).toUtf8().toStdString());
}
