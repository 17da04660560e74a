#pragma once
// The single-instance channel: the first client of a user holds a UDP port on
// 127.0.0.1 and receives start links and raise requests from later starts.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUdpSocket>

#include <functional>

// Ports of the channel. The running one is the setting "Channel/Port" of the
// user's meeting settings file (default 12234), so that two users, or two
// clients with homes of their own, each have their own.
constexpr quint16 kChannelPort = 12234;
constexpr quint16 kChatChannelPort = 33221;
// Datagrams longer than this are dropped unread.
constexpr int kMaxChannelDatagram = 4096;
// How long a sender waits for the holder's one-byte answer: a busy client
// (a meeting starting on a loaded machine) may take seconds to answer, and
// a request given up on is lost.
constexpr int kChannelAnswerMs = 10000;

// The uid owning the UDP socket bound to `port` on a loopback or any
// address, taken from the text of /proc/net/udp or /proc/net/udp6; false
// when no such socket is listed.
bool FindUdpPortOwner(const QByteArray& procNetUdp, quint16 port, uint* uid);
// The same lookup on this machine's tables (IPv4, then IPv6).
bool UdpPortOwner(quint16 port, uint* uid);

class IPCThread : public QObject {
    Q_OBJECT
public:
    // Port from the user's settings, by the start type as it is when the
    // port is bound: "Channel/Port" (12234 by default), or for a chat-app
    // start "Channel/ChatPort" (33221 by default).
    IPCThread();
    explicit IPCThread(quint16 port);

    quint16 port() const { return m_udpPort; }
    bool isBound() const { return m_bBindPort; }

    // True when another process holds the port (this one could not bind it).
    bool isServerRun();
    bool CreateServer();
    void ParseMsg(const QString& msg);
    void HandleTORMeeting(QString msg);
    void HandleKoloMeeting(QString msg);
    // Hands a start link to the holder (or, in the holder, to itself). The
    // send result, or 0 while it waits for the first-start consent.
    qint64 SendSchemeStartApp(const QString& url);
    qint64 SendRaise();
    // Holder: parses the text itself 5 ms later and returns its size. Other
    // process: sends one datagram and waits for the holder's answer; -1
    // without an answer or when the port is held by another user.
    qint64 SendData(const QByteArray& data);

    // The first-start consent test SendSchemeStartApp waits for.
    std::function<bool()> consentGiven;

signals:
    void sigInvite(QString meetingId, QString pwd);
    void sigLCStartApp(int iType, QString qstrThirdPlatformID, QString qstrThirdUserID, QString qstrCompanyCode,
                       QString qstrThirdUserName, QString qstrRoomID, QString qstrPwd);
    void sigRaiseApp();

public slots:
    void onReadyRead();

private:
    bool AcceptDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort, QString* text);

    QUdpSocket m_udpRecv;
    QUdpSocket m_udpSend;
    quint16 m_udpPort = kChannelPort;
    bool m_bPortByStartType = false;
    bool m_bBindPort = false;
};

// The single-instance test of start-up: true when another client runs and
// has been handed the invitation or a raise request (its answer in
// *sendResult, -1 when it did not answer); false when this process now
// holds the channel, with the application manager created and connected.
bool IsKoMeetingProcessExist(QString roomId, QString roomPwd, qint64* sendResult = nullptr);
