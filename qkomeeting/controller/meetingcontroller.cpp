#include "meetingcontroller.h"

#include "ckosignallistener.h"
#include "common/utility.h"
#include "mainuimeetingjoinpassworddlg.h"
#include "qglobaldata.h"
#include "svcsettings.h"

#include <komeetingdll/ckoassistanthelper.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <platform/errors.h>
#include <platform/sync.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <mutex>

std::mutex MeetingController::s_instanceLock;
MeetingController* MeetingController::s_instance = nullptr;

MeetingController* MeetingController::GetInstance()
{
    // Never deleted: windows and helper threads keep reaching it until exit.
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (!s_instance)
        s_instance = new MeetingController();
    return s_instance;
}

MeetingController::MeetingController() : MeetingController(Surroundings{}) {}

MeetingController::MeetingController(Surroundings surroundings) : m_env(std::move(surroundings))
{
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MeetingController::on_middleLayerPostMsg, Qt::AutoConnection);
    InitSDKSlotMap();

    // Held for the life of the process: the upload program watches it.
    const char* mutexName = IsNewSkin() ? komeetingsvc::kChatClientMutex : komeetingsvc::kMeetingClientMutex;
    m_hClientMutex = CreateMutexA(nullptr, TRUE, mutexName);
    if (!m_hClientMutex)
        qCritical() << "[APP]MeetingController CreateMutex" << mutexName << "failed, error:" << GetLastError();

    connect(&m_timer, &QTimer::timeout, this, &MeetingController::slTimer);
    connect(&m_qualityTimer, &QTimer::timeout, this,
            [this] { PumpQualityReports(QDateTime::currentMSecsSinceEpoch()); });
    if (m_env.tickTimer)
        m_timer.start(100);

    connect(QGlobalData::Instance(), &QGlobalData::sigExitMeetingRoom, this,
            [this](int iExitCode) {
                qInfo() << "sigExitMeetingRoom, iExitCode:" << iExitCode;
                slotCloseMeetingRoom(iExitCode);
            },
            Qt::AutoConnection);

    CKoAccountHelper::GetInstance().setCallback(this);
}

MeetingController::~MeetingController()
{
    m_timer.stop();
    m_timer.disconnect();
    // The manager must not ask a controller that is gone.
    AttachAppManager(nullptr);
    // The account client must not call a controller that is gone.
    CKoAccountHelper::GetInstance().setCallback(nullptr);
    if (m_hClientMutex)
        CloseHandle(m_hClientMutex);
}

void MeetingController::SetShareCodeParam(QString shareCode, bool shareAudio)
{
    m_qstrShareCode = shareCode;
    m_bShareAudio = shareAudio;
}

int MeetingController::JoinTipOffsetY(const QWidget* parent)
{
    return parent && parent->inherits("MainUIMeetingJoinWgt") ? -135 : -35;
}

void MeetingController::AppExit()
{
    if (m_env.appExit) {
        m_env.appExit();
        return;
    }
    QGlobalData::AppHandleExit();
}

void MeetingController::Schedule(int ms, std::function<void()> task)
{
    if (m_env.schedule) {
        m_env.schedule(ms, std::move(task));
        return;
    }
    QTimer::singleShot(ms, this, std::move(task));
}

bool MeetingController::AskPassword(QString& password)
{
    if (m_passwordPrompt)
        return m_passwordPrompt(password);
    // The main window is greyed while the prompt is up.
    GrayProvider* gray = CGlobal::Instance().m_pGrayProvider;
    if (gray)
        gray->mainUiGrayWindow();
    MainUIMeetingJoinPasswordDlg prompt;
    const bool ok = prompt.exec() == QDialog::Accepted;
    if (gray)
        gray->mainUiDisableGrayWindow();
    if (ok)
        password = prompt.GetPassword();
    return ok;
}
