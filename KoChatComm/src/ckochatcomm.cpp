/*
 * Carries texts both ways between the chat application and the meeting program. Outgoing texts end
 * in SendShareData, which starts the program when none runs and then sends; incoming ones are read
 * by a detached listener thread and split into fields for the callback. The start parameter and
 * the count of pending starts are shared with detached start threads under m_startLock, while the
 * callback pointer is atomic because the listener reads it without a lock. These threads hold a
 * bare this, so the object has to outlive them.
 */
#include "ckochatcomm.h"

#include "kochatlog.h"
#include "meetingprogram.h"

#include "platform/process.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

#include <thread>

namespace {

const QString kOutgoingSegment = QStringLiteral("share_memory_chat2meeting");
const QString kOutgoingEvent = QStringLiteral("event_chat2meeting");
const QString kIncomingSegment = QStringLiteral("share_memory_meeting2chat");
const QString kIncomingEvent = QStringLiteral("event_meeting2chat");
constexpr int kMessageFields = 3;

// Null prints as 0x0, which the tests look for in the log.
QString pointerText(const void* p) { return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(p), 0, 16); }

QString listText(const QStringList& list)
{
    QStringList quoted;
    for (const QString& s : list)
        quoted << QLatin1Char('"') + s + QLatin1Char('"');
    return QLatin1Char('(') + quoted.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

CKoChatComm::CKoChatComm()
    : m_programPath(kochat::MeetingProgramPath(kochat::ModuleFolder())),
      m_outgoing(kOutgoingSegment, kOutgoingEvent, kochat::Log),
      m_incoming(kIncomingSegment, kIncomingEvent, kochat::Log)
{
    // Installed before CleanLog so that the lines CleanLog writes already go to the bridge's log
    // file.
    kochat::InstallLogHandler();
    kochat::CleanLog(kochat::LogFolder(), QDate::currentDate());
    // The event must exist before the listener waits on it. If it cannot be created no thread
    // starts and no message ever arrives, but sending does not depend on it.
    if (m_incoming.createEvent())
        std::thread([this] { ListenShareData(); }).detach();
    else
        kochat::Log(QStringLiteral("could not create %1, err:%2").arg(kIncomingEvent).arg(GetLastError()));
}

int CKoChatComm::Init(std::string strFirst, std::string strSecond, std::string strThird)
{
    const std::string host = QFileInfo(QString::fromStdWString(platform::CurrentImagePath())).fileName().toStdString();
    std::string param = kochat::BuildInitParam(strFirst, strSecond, strThird, host);
    kochat::Log(QStringLiteral("[KoChat]startProcess:%1,m_strAInitMeetingMgrParam:%2")
                .arg(m_programPath, QString::fromStdString(param)));
    {
        // Held only for the store: StartMeetingProgramDetached takes the same non-recursive mutex,
        // so keeping it would deadlock. The store comes before the start because the start thread
        // reads the parameter from the member.
        std::lock_guard<std::mutex> lk(m_startLock);
        m_strAInitMeetingMgrParam = std::move(param);
    }
    // Blocks the caller for up to two seconds for each copy that is slow to end.
    kochat::TerminateMeetingPrograms();
    StartMeetingProgramDetached();
    kochat::Log(QStringLiteral("m_pCallback:") + pointerText(m_pCallback.load()));
    return 0;
}

void CKoChatComm::SetMessageCallback(IKoMeetingCallback* pCallback)
{
    kochat::Log(QStringLiteral("SetMessageCallback pCallback:") + pointerText(pCallback));
    m_pCallback = pCallback;
}

void CKoChatComm::SetMessageFromKoChat(std::string strAJsonMsg)
{
    const QString text = QString::fromStdString(strAJsonMsg);
    SendShareData(text);
    kochat::Log(QStringLiteral("SetMessageFromKoChat, strAJsonMsg:") + text);
}

void CKoChatComm::WriteLog(std::string strLog) { kochat::Log(QString::fromStdString(strLog)); }

void CKoChatComm::OnAssistantMessage(std::string strA1, std::string strA2, std::string strA3, std::string strA4,
                                     std::string strA5, uint64_t nValue, std::string strA7)
{
    kochat::Log(QStringLiteral("CKoChatComm::OnAssistantMessage") + QString::fromStdString(strA1));
    SendShareData(kochat::AssistantMessageText(strA1, strA2, strA3, strA4, strA5, nValue, strA7));
}

void CKoChatComm::DeInit()
{
    // Only the callback is dropped; the listener thread runs on, so a later Init and
    // SetMessageCallback work on the same object.
    kochat::Log(QStringLiteral("DeInit"));
    SendShareData(QStringLiteral("quit"));
    m_pCallback = nullptr;
}

bool CKoChatComm::MeetingProgramRunning()
{
    {
        // A pending start counts as running. Without this, a send right after Init could miss the
        // new process in the list and start a second copy.
        std::lock_guard<std::mutex> lk(m_startLock);
        if (m_startsPending > 0)
            return true;
    }
    return kochat::AnyMeetingProgramRunning();
}

void CKoChatComm::StartMeetingProgramDetached()
{
    {
        // Counted on the caller's thread, before the start thread exists, so that the caller's
        // next send already sees it.
        std::lock_guard<std::mutex> lk(m_startLock);
        ++m_startsPending;
    }
    std::thread([this] {
        std::string param;
        {
            std::lock_guard<std::mutex> lk(m_startLock);
            param = m_strAInitMeetingMgrParam;
        }
        // Runs without the lock, on a copy of the parameter, so senders and a new Init are not
        // held up by the launch.
        kochat::StartMeetingProgram(m_programPath, param);
        std::lock_guard<std::mutex> lk(m_startLock);
        // Lowered after a failed start as well, so that the next send can try again.
        --m_startsPending;
    }).detach();
}

int CKoChatComm::SendShareData(const QString& text)
{
    if (!MeetingProgramRunning()) {
        kochat::Log(QStringLiteral("MeetingManager not running, starting it"));
        StartMeetingProgramDetached();
    }
    using Result = platform::TextSegmentSender::Result;
    const Result result = m_outgoing.send(text);
    return result == Result::ReleaseFailed || result == Result::WriteFailed ? -1 : 0;
}

void CKoChatComm::ListenShareData()
{
    for (;;) {
        // A failed wait ends the listener for good; no later text is received.
        if (!m_incoming.wait(INFINITE)) {
            kochat::Log(QStringLiteral("waiting for %1 failed, err:%2").arg(kIncomingEvent).arg(GetLastError()));
            return;
        }
        QString text;
        m_incoming.read(text);
        OnHandleReceiveData(text);
    }
}

void CKoChatComm::OnHandleReceiveData(QString text)
{
    const QStringList fields = text.split(QLatin1Char(';'));
    // Loaded once, so the null check and the call below use the same pointer even if the callback
    // is changed in between.
    IKoMeetingCallback* callback = m_pCallback.load();
    kochat::Log(QStringLiteral("lsStrArgs:") + listText(fields) + QStringLiteral(",m_pCallback:") + pointerText(callback));
    // "1;2;3" gives three fields and ";;" three empty ones; "1;2" gives two, and an empty text
    // gives one empty field, so both are dropped.
    if (fields.size() != kMessageFields || !callback)
        return;
    kochat::Log(QStringLiteral("m_pCallback:") + pointerText(callback));
    callback->OnMeetingMessage(fields[0].toStdString(), fields[1].toStdString(), fields[2].toStdString());
}
