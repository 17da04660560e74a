/*
 * Runs the hub's slower requests away from the UI thread: contact list, log upload, attendee
 * sorting and searching, the pinyin map, and subtitle control. The object lives in the thread it
 * represents, so hub signals emitted elsewhere are queued and handled one after another; a long
 * upload therefore delays the requests behind it. Keeping the display awake is different: it loops
 * in a detached thread that shares AwakeState with the object. Log packages are found by a timer
 * tick that goes through the hub's sigCheckUploadLogFile to CheckUploadIn.
 */
#include "threadcallsignalsdk.h"

#include "qglobaldata.h"
#include "qmyglobalapplication.h"

#include <KOScreenMod2/koscreenwin32.h>
#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/kospeechhelper.h>
#include <platform/win32.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <thread>

const char* const ThreadCallSignalSDK::kKeepAwakeMutex = "KoChatMeetingDisplay";

namespace {

// The built-in pinyin text; empty, so the map stays empty.
const char g_qstrPinYinJson[] = "";

// Tells the session's screen saver that the user is active, which restarts
// its idle time as the display-required request does.
bool NudgeScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                       QStringLiteral("org.freedesktop.ScreenSaver"),
                                                       QStringLiteral("SimulateUserActivity"));
    // Blocks for at most 1000 ms. An error or a timeout comes back as another message type and so
    // counts as failure.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void OpenScreenSubtitle(bool open)
{
    // A null handle means there is no screen module to tell, so the call is skipped.
    if (void* screen = CGlobal::Instance().m_hScreenMod)
        KOScreen_OpenSubtitle(screen, open);
}

} // namespace

// Empty arguments select the built-in actions: the screen saver call for keepAwake and
// MeetingApi_UploadLogFile for uploader. An uploader has to return 0 for success, since
// CheckUploadIn tests for that.
ThreadCallSignalSDK::ThreadCallSignalSDK(Uploader uploader, KeepAwake keepAwake)
    : QThread(nullptr)
    , m_uploader(std::move(uploader))
    , m_awake(std::make_shared<AwakeState>())
{
    m_awake->keepAwake = keepAwake ? std::move(keepAwake) : KeepAwake(&NudgeScreenSaver);
    if (!m_uploader) {
        m_uploader = [](const QString& path) {
            return MeetingApi_UploadLogFile(path.toUtf8().constData(), nullptr);
        };
    }
    // From here on the slots belong to this object's own thread. The thread is not started here,
    // so queued requests wait until the owner calls start().
    moveToThread(this);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigSDKThreadReqGetContactList, this, &ThreadCallSignalSDK::onGetContackList);
    connect(hub, &QGlobalData::sigThreadUploadLog, this, &ThreadCallSignalSDK::slotUploadLog);
    connect(hub, &QGlobalData::sigResetSystemAuth, this, &ThreadCallSignalSDK::slogResetSystemAuth);
    connect(hub, &QGlobalData::sigInitPinYinMap, this, &ThreadCallSignalSDK::slotInitPinYinMap);
    connect(hub, &QGlobalData::sigCheckUploadLogFile, this, &ThreadCallSignalSDK::slotCheckUploadLogFile);
    connect(hub, &QGlobalData::sigUnSleepMac, this, &ThreadCallSignalSDK::slotUnSleepMac);
    connect(hub, &QGlobalData::sigUpdateVectorSort, this, &ThreadCallSignalSDK::slotUserVectorSort);
    connect(hub, &QGlobalData::sigSearchAttendeeListByText, this, &ThreadCallSignalSDK::slotSearchAttendeeListByText);
    connect(hub, &QGlobalData::sigSearchAttendeeMicOnListByText, this,
            &ThreadCallSignalSDK::slotSearchAttendeeMicOnListByText);
    // The start type can still change after this object is built, which is why slotTimerUploadFile
    // tests it again.
    if (CGlobal::m_startType == 0) {
        // The timer belongs to the creating (UI) thread; its ticks are queued here.
        m_pTimerUploadFile = new QTimer();
        connect(m_pTimerUploadFile, &QTimer::timeout, this, &ThreadCallSignalSDK::slotTimerUploadFile);
        m_pTimerUploadFile->start(1000);
    }
    HandleSubtitleSlotMap();
}

// Stops the keep-awake loop, then the event loop. wait() lets a slot that is already running
// finish, so it can last as long as an upload. The timer is deleted only afterwards, because
// slotTimerUploadFile uses it, and it has no parent to delete it.
ThreadCallSignalSDK::~ThreadCallSignalSDK()
{
    m_awake->m_bUnSleep = false;
    m_awake->wake.notify_all();
    quit();
    wait();
    delete m_pTimerUploadFile;
}

QString ThreadCallSignalSDK::UploadFolder()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/uploadfile");
}

// Replies only when there are contacts: without a company, after a failed call or with an empty
// list no response signal is sent.
void ThreadCallSignalSDK::onGetContackList()
{
    qDebug() << "onGetContackList, theadid:" << QThread::currentThreadId();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.GetCompanyID() == 0)
        return;
    auto* info = new MeetingContactsInfo();
    if (signal.NewMeetingApi_GetContactsInfo(info) != 0 || info->num_members <= 0) {
        // Releases what the library put into the structure before the structure itself is deleted.
        MeetingApi_ReleaseContactsInfo(info);
        delete info;
        return;
    }
    // On success nothing is freed here; the pointer travels with the signal, and this thread does
    // not touch it again.
    emit QGlobalData::Instance()->sigSDKThreadRespGetContactList(info);
}

void ThreadCallSignalSDK::slotTimerUploadFile()
{
    if (CGlobal::m_startType != 0) {
        qDebug() << "slotTimerUploadFile stop m_pTimerUploadFile";
        // A QTimer may be stopped only from its own thread, so the call is posted there instead of
        // made directly.
        QMetaObject::invokeMethod(m_pTimerUploadFile, "stop", Qt::QueuedConnection);
        return;
    }
    // This object is itself connected to the signal and lives in the emitting thread, so the check
    // runs directly, within this tick.
    emit QGlobalData::Instance()->sigCheckUploadLogFile();
}

void ThreadCallSignalSDK::slotCheckUploadLogFile()
{
    CheckUploadIn(UploadFolder());
}

// Handles at most one package per call and returns the number of upload attempts, 0 when no
// package was found. Further packages wait for later calls.
int ThreadCallSignalSDK::CheckUploadIn(const QString& folder)
{
    QString package;
    for (const QFileInfo& info : QDir(folder).entryInfoList()) {
        const QString path = info.absoluteFilePath();
        if (path.indexOf(QStringLiteral(".zip"), 1) > 0) {
            package = path;
            break;
        }
    }
    if (package.isEmpty()) {
        // Reached only when no package is waiting; as long as one is found, this call is not made.
        QMyGlobalApplication::DelCrashFile();
        return 0;
    }
    int attempts = 0;
    // Counts 4, 3, 2, 1, 0, so there are up to five attempts with no pause between them. Success
    // on the third removes the package and returns 3.
    for (int iCount = 4; iCount >= 0; --iCount) {
        ++attempts;
        const int ret = m_uploader(package);
        if (ret == 0) {
            QFile::remove(package);
            qDebug() << "[APP]日志上传成功2, zipFile:" << package << ",MeetingApi_UploadLogFile iRet:" << ret;
            return attempts;
        }
        qDebug() << "[APP]日志上传失败2, zipFile:" << package << ",MeetingApi_UploadLogFile iRet:" << ret;
        // After the fifth failure the package is deleted as well, so the next timer tick does not
        // take up the same one again; the result is then 5.
        if (iCount == 0) {
            QFile::remove(package);
            qDebug() << "[APP]delete zipFile:" << package << ",iCount:" << iCount;
        }
    }
    return attempts;
}

// This slot and the two search slots below only forward to the hub; their purpose is that the work
// runs in this thread.
void ThreadCallSignalSDK::slotUserVectorSort()
{
    QGlobalData::Instance()->UpdateUserVectorSort();
}

void ThreadCallSignalSDK::slotSearchAttendeeListByText(QString text)
{
    QGlobalData::Instance()->SearchAttendeeListByText(text);
}

void ThreadCallSignalSDK::slotSearchAttendeeMicOnListByText(QString text)
{
    QGlobalData::Instance()->SearchAttendeeMicOnListByText(text);
}

void ThreadCallSignalSDK::slotUploadLog(QString qstrZipFile, bool bUploadForCrash)
{
    Q_UNUSED(bUploadForCrash);
    CGlobal::Instance().UpLoadLogFileZip(QString::fromStdString(qstrZipFile.toUtf8().toStdString()));
}

void ThreadCallSignalSDK::slogResetSystemAuth(bool bScreenCapAuth)
{
    Q_UNUSED(bScreenCapAuth);
}

void ThreadCallSignalSDK::slotInitPinYinMap()
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(g_qstrPinYinJson), &error);
    QGlobalData* hub = QGlobalData::Instance();
    // A text that cannot be parsed leaves the hub's map as it was.
    if (error.error != QJsonParseError::NoError) {
        qDebug() << "[APP]jsonError PinYin Error:" << error.errorString();
        return;
    }
    const QJsonObject object = doc.object();
    qDebug() << "[APP]pinyin key size:" << object.size();
    QMap<QString, QString> map;
    {
        // The map is copied under the lock, extended without it and written back under it, so
        // other users of the mutex are not held up by the merge. A key already present takes the
        // new value, and the write-back replaces the whole map.
        QMutexLocker lock(&hub->m_mutexUserVideo);
        map = hub->m_mapPinYin;
    }
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toString());
    {
        QMutexLocker lock(&hub->m_mutexUserVideo);
        hub->m_mapPinYin = map;
    }
    qDebug() << "[APP]inti pinyin map size:" << map.size();
}

// True starts a detached thread that keeps nudging the screen saver; false clears the flag and
// wakes that thread so that it ends.
void ThreadCallSignalSDK::slotUnSleepMac(bool bUnSleep)
{
    // The thread captures this shared pointer and not the object, so the state stays valid even if
    // the thread outlives the object.
    std::shared_ptr<AwakeState> state = m_awake;
    if (!bUnSleep) {
        state->m_bUnSleep = false;
        state->wake.notify_all();
        return;
    }
    // Set before the thread starts, otherwise its loop could find the flag cleared and end at
    // once.
    state->m_bUnSleep = true;
    std::thread([state] {
        // Clears any earlier error code, so that ERROR_ALREADY_EXISTS below can only come from
        // this CreateMutexA call.
        SetLastError(0);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, kKeepAwakeMutex);
        if (!mutex)
            return;
        // The named mutex stands for a running loop. A second request finds it, closes its own
        // handle and leaves the work to the first.
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            CloseHandle(mutex);
            return;
        }
        // Limits the warning to one per thread: the first failure sets it, while the nudges
        // themselves go on.
        bool told = false;
        std::unique_lock<std::mutex> lock(state->lock);
        while (state->m_bUnSleep) {
            // The built-in action can block for up to a second, so the lock is not held during the
            // call.
            lock.unlock();
            const bool awake = state->keepAwake();
            if (!awake && !told)
                qWarning() << "[APP]keep-awake: no screen saver on the session bus, the display may sleep";
            told = told || !awake;
            lock.lock();
            // Cleared flags end the wait at once.
            state->wake.wait_for(lock, std::chrono::milliseconds(kKeepAwakeMs), [&] { return !state->m_bUnSleep; });
        }
        lock.unlock();
        // Gives up the mutex once the loop has ended, so a later request can create it afresh.
        CloseHandle(mutex);
    }).detach();
}

// Blocks the calling thread for a further 200 ms after the stop call, so callers that start
// recognition again do so only after this pause.
void ThreadCallSignalSDK::StopRecognition()
{
    CKoSpeechHelper::GetInstance().StopContinuousRecognition();
    QThread::msleep(200);
}

// Passing this object as the context makes the lambdas run in its thread, so the pause in
// StopRecognition does not hold up the UI. It also ends the connections when the object is
// destroyed.
void ThreadCallSignalSDK::HandleSubtitleSlotMap()
{
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigSubtitleOpenSubtitle, this, [](bool bOpen) {
        qDebug() << "sigSubtitleOpenSubtitle, bOpen:" << bOpen;
        CGlobal& global = CGlobal::Instance();
        CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
        // Opening sets the flag, drops stored messages and tells the screen module; recognition is
        // not started here but by the language and start signals below.
        if (bOpen) {
            global.m_bOpenSubtitles = true;
            signal.ClearCustomerMessageMap();
            OpenScreenSubtitle(true);
            return;
        }
        // Closing clears the flag before the subtitles are shut down and stops recognition last,
        // so the pause comes after the display has been closed.
        global.m_bOpenSubtitles = false;
        OpenScreenSubtitle(false);
        signal.CloseLocalSubtitle();
        signal.ClearCustomerMessageMap();
        StopRecognition();
    });
    connect(hub, &QGlobalData::sigSubtitleChangeLanguage, this, [](int iLocalLanguage, int iSubtitleLanguage) {
        qDebug() << "sigSubtitleChangeLanguage iLocalLanguage:" << iLocalLanguage
                 << ", iSubtitleLanguage:" << iSubtitleLanguage;
        // Qt does not support exceptions that leave a slot, so they are caught and logged here.
        // The steps after the one that threw are skipped.
        try {
            CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
            CKoSpeechHelper& speech = CKoSpeechHelper::GetInstance();
            signal.ClearCustomerMessageMap();
            // A running recognition is stopped before the languages change; it is started again
            // below, after the new pair has been set.
            if (speech.IsStartRecognition())
                StopRecognition();
            CGlobal& global = CGlobal::Instance();
            global.m_iLocalLanguage = iLocalLanguage;
            global.m_iSubtitleLanguage = iSubtitleLanguage;
            signal.OpenLocalSubtitle(iLocalLanguage, iSubtitleLanguage);
            speech.TranslationContinuousRecognition(iLocalLanguage, iSubtitleLanguage);
            // Asked again because recognition may already be running at this point; a second start
            // is avoided.
            if (!speech.IsStartRecognition())
                speech.StartContinuousRecognition();
        } catch (const std::exception& e) {
            qDebug() << "sigSubtitleChangeLanguage catch info:" << e.what();
        }
    });
    connect(hub, &QGlobalData::sigSubtitleStartRecognition, this, [](bool bStart) {
        qDebug() << "sigStartRecognition, bStart:" << bStart;
        try {
            if (bStart) {
                CKoSpeechHelper::GetInstance().StartContinuousRecognition();
                return;
            }
            // When stopping, stored messages are dropped first, then recognition ends with the
            // same pause as above.
            CKoSignalHelper::GetInstance().ClearCustomerMessageMap();
            StopRecognition();
        } catch (const std::exception& e) {
            qDebug() << "sigStartRecognition catch info:" << e.what();
        }
    });
}
