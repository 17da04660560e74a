#pragma once
// The companion link: one text at a time in each direction between the
// client and the companion chat application, through named segments and
// events (framing: BE32 byte count + UTF-16BE, as QDataStream writes it).

#include <platform/qt/textsegment.h>

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// What an incoming text asks for, in the order the tests are made.
enum class ShareDataKind { RaiseMeetingRoom, ExitKolo, FreshToken, InviteList };
// The kind of `text`; for an invitation list *body gets the rewritten keys.
ShareDataKind ClassifyShareData(const QString& text, QString* body);

// The companion link's shared text segments: the one this client writes for
// the companion, and the one it reads.
inline const QString g_qstrShmKolo2Meeting = QStringLiteral("share_memory_kolo2meeting");
inline const QString g_qstrShmMeeting2Kolo = QStringLiteral("share_memory_meeting2kolo");

class CProcessHelper : public QObject {
    Q_OBJECT
public:
    static CProcessHelper* GetInstance();
    ~CProcessHelper() override;

    // 0 when handed over, -1 when the previous segment cannot be released.
    int SendShareData(QString text);
    void ToastKLMsg(QString text);
    void DisplayKLMsg(QString text);

    static constexpr const char* kOutEvent = "event_kolo2meeting";
    static constexpr const char* kInEvent = "event_meeting2kolo";

signals:
    // An incoming text, on the UI thread, before it is handled.
    void sigShareData(QString text);

private:
    CProcessHelper();
    void ListenShareData();
    void HandleShareData(QString text);

    platform::TextSegmentSender m_sender;
    platform::TextSegmentReceiver m_receiver;
    std::atomic<bool> m_stop {false};
    std::thread m_listener;

    static std::mutex s_instanceLock;
    static CProcessHelper* s_instance;
    friend struct CProcessHelperTestAccess;
};
