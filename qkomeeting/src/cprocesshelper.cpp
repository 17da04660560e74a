/*
 * Carries texts between this client and the companion application and turns incoming ones into
 * client actions. A listener thread waits for the incoming event, reads one text and queues it to
 * the thread this object belongs to, where it is announced, classified and acted on. Outgoing
 * texts pass through SendShareData, and both directions are masked before they are logged.
 */
#include "cprocesshelper.h"

#include "invitelist.h"

#include "logmask.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QDebug>

#include <mutex>

namespace {
void LogLine(const QString& line)
{
    qDebug().noquote() << line;
}

bool InMeeting(const QGlobalData* hub)
{
    return hub->m_pAppManager && hub->m_pAppManager->GetMeetingRoomWidget();
}
} // namespace

// These are substring tests, so their order decides when a text holds several markers. The first
// needs the exact spelling: with a space after the colon, "type": "99999" does not match and the
// later tests go on. body may be null and is written only for an invitation list.
ShareDataKind ClassifyShareData(const QString& text, QString* body)
{
    if (text.contains(QStringLiteral("\"type\":\"99999\""), Qt::CaseInsensitive))
        return ShareDataKind::RaiseMeetingRoom;
    if (text.contains(QStringLiteral("ExitKolo"), Qt::CaseInsensitive))
        return ShareDataKind::ExitKolo;
    if (text.contains(QStringLiteral("freshToken"), Qt::CaseInsensitive))
        return ShareDataKind::FreshToken;
    if (body)
        *body = QString::fromStdString(InviteListForSignalling(text.toStdString()));
    return ShareDataKind::InviteList;
}

std::mutex CProcessHelper::s_instanceLock;
CProcessHelper* CProcessHelper::s_instance = nullptr;

CProcessHelper* CProcessHelper::GetInstance()
{
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (!s_instance)
        s_instance = new CProcessHelper();
    return s_instance;
}

CProcessHelper::CProcessHelper()
    : QObject(nullptr)
    , m_sender(g_qstrShmKolo2Meeting, QLatin1String(kOutEvent), LogLine)
    , m_receiver(g_qstrShmMeeting2Kolo, QLatin1String(kInEvent), LogLine)
{
    // The first GetInstance call may come from another thread. Queued calls run in the thread the
    // object belongs to, so it is moved to the application's thread before the listener starts and
    // can queue anything.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
    if (m_receiver.createEvent())
        m_listener = std::thread([this] { ListenShareData(); });
    else
        qDebug() << "[APP]companion link: no incoming event";
}

CProcessHelper::~CProcessHelper()
{
    // The listener sees m_stop after one wait of at most 200 ms, or after the text in hand. It has
    // to be joined before the members go, since it uses m_receiver, and destroying a thread that
    // is still joinable ends the process.
    m_stop = true;
    if (m_listener.joinable())
        m_listener.join();
}

int CProcessHelper::SendShareData(QString text)
{
    // Only a failed release is reported as -1; other results of send count as handed over.
    const auto result = m_sender.send(text);
    if (result == platform::TextSegmentSender::Result::ReleaseFailed) {
        qDebug() << "Could not detach sharing memory";
        return -1;
    }
    qDebug().noquote() << "sharing memory key:" << g_qstrShmKolo2Meeting
                       << "; sharing memory string:" << MaskCredentials(text);
    return 0;
}

void CProcessHelper::ToastKLMsg(QString text)
{
    SendShareData(QStringLiteral("ToastKLMsg@") + text);
}

void CProcessHelper::DisplayKLMsg(QString text)
{
    SendShareData(QStringLiteral("DisplayKLMsg@") + text);
}

void CProcessHelper::ListenShareData()
{
    while (!m_stop) {
        // Waits in short steps so that the end of the process can stop it.
        if (!m_receiver.wait(200))
            continue;
        if (m_stop)
            break;
        QString text;
        if (m_receiver.read(text) != platform::TextSegmentReceiver::Read::Text)
            continue;
        qDebug().noquote() << "string:" << MaskCredentials(text);
        // Handled on the UI thread, where the objects it touches live.
        QMetaObject::invokeMethod(this, [this, text] { HandleShareData(text); }, Qt::QueuedConnection);
    }
}

void CProcessHelper::HandleShareData(QString text)
{
    // Listeners get the raw text before any action, so they also see texts that lead to an exit.
    emit sigShareData(text);
    QGlobalData* hub = QGlobalData::Instance();
    QString body;
    switch (ClassifyShareData(text, &body)) {
    case ShareDataKind::RaiseMeetingRoom:
        emit hub->sigRaiseMeetingRoom();
        break;
    case ShareDataKind::ExitKolo:
        // In a meeting the room leaves it first; otherwise the client ends.
        if (InMeeting(hub))
            emit hub->sigExitMeeting();
        else
            QGlobalData::AppHandleExit();
        break;
    case ShareDataKind::FreshToken: {
        CGlobal& global = CGlobal::Instance();
        global.LoadInfo();
        CKoAccountHelper& account = global.GetKoAccountHelper();
        // During a meeting the login only renews the token.
        if (InMeeting(hub))
            account.m_bOnlyFreshToken = true;
        account.LoginWithDatas(global.getLoginDatas());
        break;
    }
    case ShareDataKind::InviteList:
        if (body.isEmpty()) {
            qDebug() << "[APP]companion link: the invitation list is not JSON, nothing sent";
            break;
        }
        CKoSignalHelper::GetInstance().KochatInviteJoin(body.toStdString());
        emit hub->sigRaiseMeetingRoom();
        break;
    }
}
