#include "threadcallsignalsdk.h"

#include "qglobaldata.h"
#include "qmyglobalapplication.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QDir>
#include <QFile>

ThreadCallSignalSDK::ThreadCallSignalSDK(Uploader uploader)
    : QThread(nullptr)
    , m_uploader(std::move(uploader))
{
    if (!m_uploader) {
        m_uploader = [](const QString& path) {
            return MeetingApi_UploadLogFile(path.toUtf8().constData(), nullptr);
        };
    }
    moveToThread(this);
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigSDKThreadReqGetContactList, this, &ThreadCallSignalSDK::onGetContackList);
    connect(hub, &QGlobalData::sigUpdateVectorSort, this, &ThreadCallSignalSDK::slotUserVectorSort);
    connect(hub, &QGlobalData::sigSearchAttendeeListByText, this, &ThreadCallSignalSDK::slotSearchAttendeeListByText);
    connect(hub, &QGlobalData::sigSearchAttendeeMicOnListByText, this,
            &ThreadCallSignalSDK::slotSearchAttendeeMicOnListByText);
    if (CGlobal::m_startType == 0) {
        // The timer belongs to the creating (UI) thread; its ticks are queued here.
        m_pTimerUploadFile = new QTimer();
        connect(m_pTimerUploadFile, &QTimer::timeout, this, &ThreadCallSignalSDK::slotTimerUploadFile);
        m_pTimerUploadFile->start(1000);
    }
}

ThreadCallSignalSDK::~ThreadCallSignalSDK()
{
    quit();
    wait();
    delete m_pTimerUploadFile;
}

QString ThreadCallSignalSDK::UploadFolder()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/uploadfile");
}

void ThreadCallSignalSDK::onGetContackList()
{
    qDebug() << "onGetContackList, theadid:" << QThread::currentThreadId();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (signal.GetCompanyID() == 0)
        return;
    auto* info = new MeetingContactsInfo();
    if (signal.NewMeetingApi_GetContactsInfo(info) != 0 || info->num_members <= 0) {
        MeetingApi_ReleaseContactsInfo(info);
        delete info;
        return;
    }
    emit QGlobalData::Instance()->sigSDKThreadRespGetContactList(info);
}

void ThreadCallSignalSDK::slotTimerUploadFile()
{
    if (CGlobal::m_startType != 0) {
        qDebug() << "slotTimerUploadFile stop m_pTimerUploadFile";
        QMetaObject::invokeMethod(m_pTimerUploadFile, "stop", Qt::QueuedConnection);
        return;
    }
    slotCheckUploadLogFile();
}

void ThreadCallSignalSDK::slotCheckUploadLogFile()
{
    CheckUploadIn(UploadFolder());
}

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
        QMyGlobalApplication::DelCrashFile();
        return 0;
    }
    int attempts = 0;
    for (int iCount = 4; iCount >= 0; --iCount) {
        ++attempts;
        const int ret = m_uploader(package);
        if (ret == 0) {
            QFile::remove(package);
            qDebug() << "[APP]日志上传成功2, zipFile:" << package << ",MeetingApi_UploadLogFile iRet:" << ret;
            return attempts;
        }
        qDebug() << "[APP]日志上传失败2, zipFile:" << package << ",MeetingApi_UploadLogFile iRet:" << ret;
        if (iCount == 0) {
            QFile::remove(package);
            qDebug() << "[APP]delete zipFile:" << package << ",iCount:" << iCount;
        }
    }
    return attempts;
}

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
