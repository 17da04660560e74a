/*
 * Keeps one client per user running and routes start links to it over a UDP port on 127.0.0.1.
 * IsKoMeetingProcessExist tries to bind the port: a process that fails sends its link or raise
 * request with SendData and waits for a one-byte answer, while one that succeeds becomes the
 * holder and connects the channel's signals to the application manager. In the holder, datagrams
 * pass through onReadyRead and AcceptDatagram to ParseMsg, which its own links reach by a timer.
 * The link handlers check the values, store them in CGlobal and VelmoraAppManager, and then emit a
 * signal.
 */
#include "ipcthread.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"

#include "logmask.h"
#include "qglobalfunc.h"
#include "qglobaldata.h"
#include "qmyglobalapplication.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSettings>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <unistd.h>

namespace {

const QString kRaise = QStringLiteral("torraise");
const QString kTorScheme = QStringLiteral("torqkomeeting://");
const QString kKoloScheme = QStringLiteral("kolo://");
const char kAnswer = '\x06';

// Accepts 1 to 65535 only. A missing key, a text such as "abc", 0 or 70000 all give `fallback`, so
// a damaged setting cannot leave the channel without a port.
quint16 ConfiguredPort(const QString& key, quint16 fallback)
{
    QSettings ini(CGlobal::Instance().GetMeetingInifilePath(), QSettings::IniFormat);
    bool ok = false;
    const uint port = ini.value(key, fallback).toUInt(&ok);
    return ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : fallback;
}

// The port of the client kind this process is: the chat variant has a
// channel of its own.
quint16 PortByStartType()
{
    return CGlobal::Instance().IsKoChatMeeting() ? ConfiguredPort(QStringLiteral("Channel/ChatPort"), kChatChannelPort)
                                                 : ConfiguredPort(QStringLiteral("Channel/Port"), kChannelPort);
}

// Local address of a /proc/net/udp line in hex: loopback or any.
bool IsLoopbackOrAny(const QByteArray& hexAddr)
{
    static const QList<QByteArray> accepted = {
        "0100007F", "00000000",                                      // 127.0.0.1, 0.0.0.0
        "00000000000000000000000000000000",                          // ::
        "00000000000000000000000001000000",                          // ::1
        "0000000000000000FFFF00000100007F",                          // ::ffff:127.0.0.1
    };
    return accepted.contains(hexAddr.toUpper());
}

bool IsValidUtf8(const QByteArray& data)
{
    // The state counts two kinds of damage: invalidChars for bytes that cannot be UTF-8,
    // remainingChars for a sequence cut off at the end. The bytes E4 BD alone, two thirds of a
    // three-byte character, are refused through the second count.
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Values of links reach CGlobal only when they are plain texts of sane size.
bool IsSaneValue(const QString& value, int maxLength)
{
    // The length counts UTF-16 units. One control character, such as a line feed, refuses the
    // whole value; nothing is stripped or shortened.
    if (value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool IsSaneMeetingId(const QString& id)
{
    // Zero characters match too, so a link without a meeting id passes. HandleKoloMeeting relies
    // on this for links that bring an account but no meeting.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{0,64}$"));
    return re.match(id).hasMatch();
}

// The decoded key/value pairs after `scheme` in `msg`; false when the scheme
// does not lead the message.
bool LinkItems(const QString& msg, const QString& scheme, QList<QPair<QString, QString>>* items)
{
    if (!msg.startsWith(scheme, Qt::CaseInsensitive))
        return false;
    const QString param = msg.mid(scheme.size());
    // Values come out percent-decoded, so the checks made later see the real characters: "%0A" is
    // already a line feed when IsSaneValue looks at it.
    QUrlQuery query;
    query.setQuery(param);
    *items = query.queryItems(QUrl::FullyDecoded);
    return true;
}

} // namespace

// Starts at the second line, as the first holds the column titles. The first row whose port and
// address both fit gives the answer, and `*uid` is written only then.
bool FindUdpPortOwner(const QByteArray& procNetUdp, quint16 port, uint* uid)
{
    const QList<QByteArray> lines = procNetUdp.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        // sl local rem st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8)
            continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2)
            continue;
        bool ok = false;
        const uint localPort = local[1].toUInt(&ok, 16);
        if (!ok || localPort != port || !IsLoopbackOrAny(local[0]))
            continue;
        const uint owner = fields[7].toUInt(&ok);
        if (!ok)
            continue;
        *uid = owner;
        return true;
    }
    return false;
}

bool UdpPortOwner(quint16 port, uint* uid)
{
    // An IPv6 socket is listed only in the second table, so both are read. A table that cannot be
    // opened counts as having no entry.
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (file.open(QIODevice::ReadOnly) && FindUdpPortOwner(file.readAll(), port, uid))
            return true;
    }
    return false;
}

IPCThread::IPCThread()
    : IPCThread(PortByStartType())
{
    // Set only here: a port passed to the other constructor is kept as given, while this one is
    // worked out again by isServerRun until it is bound.
    m_bPortByStartType = true;
}

IPCThread::IPCThread(quint16 port)
    : QObject(nullptr)
    , m_udpRecv(this)
    , m_udpSend(this)
    , m_udpPort(port)
{
    qDebug() << "m_udpPort:" << m_udpPort;
}

// Binding the port is itself the test, so two clients starting together cannot both become the
// holder. The system frees the port when its process ends, even after a crash, and no stale mark
// stays behind. The result is the reverse of m_bBindPort, which SendData later uses to choose
// between parsing locally and sending.
bool IPCThread::isServerRun()
{
    // Made before the start type was known: a chat-app start next to a
    // running client takes the chat channel, not the other client's.
    if (m_bPortByStartType && !m_bBindPort)
        m_udpPort = PortByStartType();
    m_bBindPort = m_udpRecv.bind(QHostAddress(QStringLiteral("127.0.0.1")), m_udpPort, QUdpSocket::DefaultForPlatform);
    qDebug() << "[APP]bBindPort:" << m_bBindPort << ", port:" << m_udpPort;
    return !m_bBindPort;
}

bool IPCThread::CreateServer()
{
    // UniqueConnection keeps a second call from connecting the slot twice.
    connect(&m_udpRecv, &QUdpSocket::readyRead, this, &IPCThread::onReadyRead, Qt::UniqueConnection);
    qDebug() << "[APP]CreateServer";
    return true;
}

// The order matters. The owner is checked first, so a process of another user gets no answer and
// its text is not parsed. The answer then leaves before the content is looked at: it tells the
// sender that the datagram arrived, not that it was used. An empty or non-UTF-8 datagram is
// therefore answered and then dropped.
bool IPCThread::AcceptDatagram(const QByteArray& data, const QHostAddress& sender, quint16 senderPort, QString* text)
{
    // The lookup finds the sender only while its socket is still open. SendData provides for this
    // by sending from a member socket and waiting for the answer.
    uint owner = 0;
    if (!sender.isLoopback() || !UdpPortOwner(senderPort, &owner) || owner != ::getuid()) {
        qDebug() << "[APP]channel: datagram of another user dropped, port:" << senderPort;
        return false;
    }
    m_udpRecv.writeDatagram(&kAnswer, 1, sender, senderPort);
    if (data.isEmpty())
        return false;
    if (!IsValidUtf8(data)) {
        qDebug() << "[APP]channel: datagram not UTF-8 dropped, size:" << data.size();
        return false;
    }
    *text = QString::fromUtf8(data);
    return true;
}

void IPCThread::onReadyRead()
{
    // Every waiting datagram is handled, in the order it came.
    while (m_udpRecv.hasPendingDatagrams()) {
        const qint64 size = m_udpRecv.pendingDatagramSize();
        if (size > kMaxChannelDatagram) {
            // Reading zero bytes discards the datagram; without this it would stay pending and the
            // loop would meet it again and again. No answer goes out, so the sender ends its wait
            // with -1.
            m_udpRecv.readDatagram(nullptr, 0);
            qDebug() << "[APP]channel: overlong datagram dropped, size:" << size;
            continue;
        }
        const QNetworkDatagram datagram = m_udpRecv.receiveDatagram(kMaxChannelDatagram);
        QString text;
        if (AcceptDatagram(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()),
                           &text))
            ParseMsg(text);
    }
}

void IPCThread::ParseMsg(const QString& msg)
{
    qDebug().noquote() << "redaMsg: " << MaskCredentials(msg);
    // Only the raise word may have blanks around it. A link must begin with its scheme at the
    // first character, in any letter case.
    if (msg.trimmed().compare(kRaise, Qt::CaseInsensitive) == 0)
        emit sigRaiseApp();
    else if (msg.startsWith(kTorScheme, Qt::CaseInsensitive))
        HandleTORMeeting(msg);
    else if (msg.startsWith(kKoloScheme, Qt::CaseInsensitive))
        HandleKoloMeeting(msg);
    else
        qDebug() << "Unsupport msg";
}

void IPCThread::HandleTORMeeting(QString msg)
{
    const QString scheme = kTorScheme + QStringLiteral("?");
    QList<QPair<QString, QString>> items;
    const bool found = LinkItems(msg, scheme, &items);
    qDebug() << "[APP], qstrScheme:" << scheme << ", iPos:" << (found ? 0 : -1);
    if (!found)
        return;
    qDebug().noquote() << "[APP]HandleTORQKoMeetingScheme, qstrParam:" << MaskCredentials(msg.mid(scheme.size()));
    QString roomId, pwd, launchType;
    // Unknown keys are ignored, and a key given twice keeps its last value.
    for (const auto& item : items) {
        if (item.first.compare(QStringLiteral("roomid"), Qt::CaseInsensitive) == 0)
            roomId = item.second;
        else if (item.first.compare(QStringLiteral("pwd"), Qt::CaseInsensitive) == 0)
            pwd = item.second;
        else if (item.first.compare(QStringLiteral("launchtype"), Qt::CaseInsensitive) == 0)
            launchType = item.second;
    }
    // All values are checked before the first is stored, so a refused link leaves the shared state
    // as it was.
    if (!IsSaneMeetingId(roomId) || !IsSaneValue(pwd, 64) || !IsSaneValue(launchType, 16)) {
        qDebug() << "[APP]HandleTORQKoMeetingScheme: link with bad values dropped";
        return;
    }
    CGlobal& global = CGlobal::Instance();
    global.m_bInviteJoin = true;
    global.m_strInviteRoomID = roomId.toStdString();
    global.m_qstrInvitePwd = pwd;
    global.m_qstrLaunchType = launchType;
    qDebug() << "[APP]HandleTORQKoMeetingScheme, qstrRoomID:" << roomId << ",qstrPwd:" << MaskValue(pwd)
             << ",qstrLaunchType:" << launchType;
    VelmoraAppManager::s_qstrMeetingID = roomId;
    VelmoraAppManager::s_qstrMeetingPwd = pwd;
    // Emitted last, so a directly connected slot finds the same id and password already in the
    // shared state.
    emit sigInvite(roomId, pwd);
}

void IPCThread::HandleKoloMeeting(QString msg)
{
    const QString scheme = kKoloScheme + QStringLiteral("meeting?");
    QList<QPair<QString, QString>> items;
    const bool found = LinkItems(msg, scheme, &items);
    qDebug() << "[APP]HandleKoloMeeting, qstrScheme:" << scheme << ", iPos:" << (found ? 0 : -1);
    if (!found)
        return;
    qDebug().noquote() << "[APP]HandleKoloMeeting, qstrParam:" << MaskCredentials(msg.mid(scheme.size()));
    // A link without a type counts as 1, whereas "type=abc" gives 0.
    int type = 1;
    QString platformId, userId, companyCode, userName, meetingId, meetingPwd, sign;
    for (const auto& item : items) {
        const QString key = item.first.toLower();
        if (key == QLatin1String("type"))
            type = item.second.toInt(); // not a number: 0
        else if (key == QLatin1String("thirdplatformid"))
            platformId = item.second;
        else if (key == QLatin1String("thirduserid"))
            userId = item.second;
        else if (key == QLatin1String("companycode"))
            companyCode = item.second;
        else if (key == QLatin1String("thirdusername"))
            userName = item.second;
        else if (key == QLatin1String("meetingid"))
            meetingId = item.second;
        else if (key == QLatin1String("meetingpwd"))
            meetingPwd = item.second;
        else if (key == QLatin1String("sign"))
            sign = item.second;
    }
    if (!IsSaneMeetingId(meetingId) || !IsSaneValue(meetingPwd, 64) || !IsSaneValue(platformId, 256)
        || !IsSaneValue(userId, 256) || !IsSaneValue(companyCode, 256) || !IsSaneValue(userName, 256)
        || !IsSaneValue(sign, 256)) {
        qDebug() << "[APP]HandleKoloMeeting: link with bad values dropped";
        return;
    }
    CGlobal& global = CGlobal::Instance();
    // The link's "sign=" is a one-time ticket only the cloud can check (at
    // the enterprise login): the link may sign in a companion account while
    // nobody is signed in, or go on with the companion account already
    // signed in, but never switch a signed-in user to another account.
    const bool otherAccount = !userId.isEmpty()
        && (platformId != global.m_qstrThirdPlatformID || userId != global.m_qstrThirdUserID
            || companyCode != global.m_qstrCompanyCode);
    // With a user id in the link, a difference in any one of the three ids is enough: the same
    // user under another company code is refused while someone is signed in. Without a user id the
    // link does not count as another account.
    if (otherAccount && CKoAccountHelper::GetInstance().IsUserLogon()) {
        qDebug() << "[APP]HandleKoloMeeting: a link for another account while signed in, refused";
        return;
    }
    global.m_bThirdStart = true;
    global.m_bInviteJoin = true;
    // The room tells the companion of the meeting it opens from this link.
    global.m_bCompanionStart = !meetingId.isEmpty();
    global.m_qstrThirdUserName = userName;
    global.m_qstrThirdPlatformID = platformId;
    global.m_qstrThirdUserID = userId;
    global.m_qstrCompanyCode = companyCode;
    global.m_qstrThirdSign = sign;
    global.m_strInviteRoomID = meetingId.toStdString();
    global.m_qstrInvitePwd = meetingPwd;
    global.m_qstrLaunchType = QString::number(type);
    QGlobalFunc::SaveLastJoinNameAsync(userName);
    VelmoraAppManager::s_qstrMeetingID = meetingId;
    VelmoraAppManager::s_qstrMeetingPwd = meetingPwd;
    qDebug() << "[APP]HandleKoloMeeting, iType:" << type << ",qstrThirdPlatformID:" << platformId
             << ",qstrThirdUserID:" << userId << ",qstrCompanyCode:" << companyCode << ",qstrThirdUserName:" << userName
             << ",qstrMeetingID:" << meetingId;
    emit sigLCStartApp(type, platformId, userId, companyCode, userName, meetingId, meetingPwd);
}

qint64 IPCThread::SendSchemeStartApp(const QString& url)
{
    qDebug().noquote() << "SendSchemeStartApp:" << MaskCredentials(url) << this;
    // Until the consent test returns true, the link is tried again every 2 seconds and the caller
    // gets 0. The timer keeps its own copy of the link and is tied to this object, so it dies with
    // it. With no test set, the link goes out at once.
    if (consentGiven && !consentGiven()) {
        QTimer::singleShot(2000, this, [this, url] { SendSchemeStartApp(url); });
        return 0;
    }
    const qint64 ret = SendData(url.toUtf8());
    qDebug() << "i64Ret:" << ret;
    return ret;
}

// Unlike a start link, a raise request does not wait for the consent.
qint64 IPCThread::SendRaise()
{
    qDebug() << "SendRaise:" << kRaise;
    const qint64 ret = SendData(kRaise.toUtf8());
    qDebug() << "i64Ret:" << ret;
    return ret;
}

qint64 IPCThread::SendData(const QByteArray& data)
{
    qDebug() << "this:" << this;
    if (m_bBindPort) {
        const QString text = QString::fromUtf8(data);
        qDebug().noquote() << "strData:" << MaskCredentials(text);
        // Delayed so that the caller returns to the event loop before a handler runs or a signal
        // fires.
        QTimer::singleShot(5, this, [this, text] { ParseMsg(text); });
        return data.size();
    }
    uint owner = 0;
    // The owner is settled before anything is sent: a datagram to an unheld port would be lost,
    // and one to another user's process would hand it the link with its meeting password.
    if (!UdpPortOwner(m_udpPort, &owner)) {
        qDebug() << "[APP]SendData: nobody holds port" << m_udpPort;
        return -1;
    }
    if (owner != ::getuid()) {
        qDebug() << "[APP]SendData: port" << m_udpPort << "is held by another user (uid" << owner << ")";
        return -1;
    }
    // A bound socket is listed with our uid, which the holder checks.
    if (m_udpSend.state() != QAbstractSocket::BoundState
        && !m_udpSend.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0)) {
        qDebug() << "[APP]SendData: no sending socket:" << m_udpSend.errorString();
        return -1;
    }
    qint64 ret = -1;
    // Up to three tries with a 10 ms pause after each failure; a result of 0 counts as a failure
    // too. Pending events are processed in between, so slots of this process may run inside this
    // call.
    for (int attempt = 0; attempt < 3 && ret <= 0; ++attempt) {
        ret = m_udpSend.writeDatagram(data, QHostAddress(QStringLiteral("127.0.0.1")), m_udpPort);
        if (ret <= 0) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }
    if (ret <= 0)
        return ret;
    // The holder answers one byte; without it the request is lost.
    if (!m_udpSend.waitForReadyRead(kChannelAnswerMs)) {
        qDebug() << "[APP]SendData: no answer from the running client";
        return -1;
    }
    // Both the single byte and the port it came from must fit, so a datagram from elsewhere is not
    // taken for the holder's answer.
    const QNetworkDatagram answer = m_udpSend.receiveDatagram(16);
    if (answer.data() != QByteArray(1, kAnswer) || answer.senderPort() != m_udpPort) {
        qDebug() << "[APP]SendData: wrong answer";
        return -1;
    }
    return ret;
}

// Settles the role of this process, so it has to run before the rest of start-up relies on the
// channel. The hub's m_pIPCThread must already be set. `*sendResult` is written only when true is
// returned and may be null.
bool IsKoMeetingProcessExist(QString roomId, QString roomPwd, qint64* sendResult)
{
    qDebug() << "enter";
    QGlobalData* hub = QGlobalData::Instance();
    IPCThread* channel = hub->m_pIPCThread;
    CGlobal& global = CGlobal::Instance();
    const QString link = kTorScheme + QStringLiteral("?roomid=") + roomId + QStringLiteral("&pwd=") + roomPwd;
    // A link the desktop handed over as the argument goes as it came.
    const QString startLink = QMyGlobalApplication::StartLink();
    if (channel->isServerRun()) {
        qint64 ret = 0;
        // The first that applies wins: the link given at start, then an invitation built from the
        // parameters, then a plain raise.
        if (!startLink.isEmpty()) {
            ret = channel->SendSchemeStartApp(startLink);
        } else if (global.m_bInviteJoin) {
            ret = channel->SendSchemeStartApp(link);
            qDebug().noquote() << "[APP]send invite qstrSchemeTORMeeting:" << MaskCredentials(link);
        } else {
            ret = channel->SendRaise();
        }
        if (sendResult)
            *sendResult = ret;
        qDebug() << "[APP]pid:" << ::getpid() << ",bRet:" << true;
        return true;
    }
    // The guard keeps a single manager, attached once, if the hub already has one.
    if (!hub->m_pAppManager) {
        hub->m_pAppManager = new VelmoraAppManager();
        hub->m_pAppManager->velmoraInitialize();
        // The meeting controller follows the application manager and is
        // what the manager asks to join, start and end meetings.
        MeetingController::GetInstance()->AttachAppManager(hub->m_pAppManager);
        // A joined meeting is shown in the meeting room window.
        MeetingRoomDialog::RegisterMeetingRoomFactory(MeetingController::GetInstance());
    }
    // The signals are connected before the holder's own link is handed over below; otherwise it
    // could be parsed with nobody listening.
    channel->CreateServer();
    QObject::connect(channel, &IPCThread::sigInvite, hub->m_pAppManager, &VelmoraAppManager::OnInvite);
    QObject::connect(channel, &IPCThread::sigRaiseApp, hub->m_pAppManager, &VelmoraAppManager::OnRaiseApp);
    QObject::connect(channel, &IPCThread::sigLCStartApp, hub->m_pAppManager, &VelmoraAppManager::slotLCStartApp);
    qDebug() << "[APP]Application started successfully.";
    // Here the link goes to this very process, through the timer in SendData. There is no raise
    // branch, as no other client's window has to come forward.
    if (!startLink.isEmpty()) {
        channel->SendSchemeStartApp(startLink);
    } else if (global.m_bInviteJoin) {
        channel->SendSchemeStartApp(link);
        qDebug().noquote() << "[APP]send invite qstrSchemeTORMeeting:" << MaskCredentials(link);
    }
    return false;
}
