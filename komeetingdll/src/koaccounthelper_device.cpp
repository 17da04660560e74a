// Device identity: the 56-character device id, the uuid, meeting user ids and
// the small text utilities around them.
#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QNetworkInterface>
#include <QSettings>
#include <QUuid>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "account_internal.h"
#include "komeetingdll/cglobal.h"
#include "komeetingdll/koaccounthelper.h"

namespace {

constexpr char kPcPrefix[] = "862021009000001000002901";
constexpr char kTvPrefix[] = "862021009000002000002901";
constexpr size_t kPrefixLength = 24;
constexpr size_t kLongIdLength = 56;
constexpr size_t kShortIdLength = 36;
// An id that many installations were given; it is never used again.
constexpr char kRefusedId[] = "862021009000001000002901607a2574a88e4b988561866c90d1dde6";
// Tail of 36-character ids that older builds gave to many machines.
constexpr char kSharedTail[] = "00059a3c7a00";
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

QString AccCfgFile()
{
    return CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/sys_accfg.ini");
}

QString DeviceIdKey()
{
    return CGlobal::Instance().IsKoChatMeeting2() ? QStringLiteral("KoMeeting/deviceid_kochat")
                                                  : QStringLiteral("KoMeeting/deviceid");
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void globalSaveDevUUID(QString uuid)
{
    CGlobal::Instance().SetConfigIni(AccCfgFile(), QStringLiteral("acinfo/dev_uuid"), uuid);
    qDebug() << "[ACC]dev_uuid:" << uuid;
}

void globalSaveDeviceID(QString id)
{
    CGlobal::Instance().SetConfigIni(AccCfgFile(), QStringLiteral("acinfo/deviceid2"), id);
    qDebug() << "[ACC]devID:" << id;
}

QString globalTestGetDevUUID()
{
    const QString v = QString::fromStdString(CGlobal::Instance().GetConfigIni(AccCfgFile(), QStringLiteral("acinfo/dev_uuid")));
    qDebug() << "[ACC]dev_uuid:" << v;
    return v;
}

QString globalTestGetDeviceID()
{
    const QString v =
        QString::fromStdString(CGlobal::Instance().GetConfigIni(AccCfgFile(), QStringLiteral("acinfo/deviceid2")));
    qDebug() << "[ACC]devID:" << v;
    return v;
}

std::string CKoAccountHelper::DeviceId()
{
    return DeviceIdNew();
}

std::string CKoAccountHelper::DeviceIdNew()
{
    // Filled by the first call, inside the construction; read-only afterwards.
    const std::string before = m_strDeviceId;
    if (m_strDeviceId.empty()) {
        std::string id = GetDeviceID56();
        if (!id.empty()) {
            SetDeviceID36(std::string());
        } else {
            id = GetDeviceID36();
            auto makeNew = [this]() {
                const std::string fresh = CreateDeviceID56();
                SetDeviceID56(fresh);
                SetDeviceID36(std::string());
                SetValueToken(std::string());
                return fresh;
            };
            if (id.empty()) {
                id = makeNew();
            } else if (Lower(id.substr(id.size() - 12)) == kSharedTail && GetvalueToken().empty()) {
                const std::string old = id;
                id = makeNew();
                qDebug() << "error: the old deviceid(" << QString::fromStdString(old)
                         << ") is not unique, replay with a new one(" << QString::fromStdString(id) << ")";
            }
        }
        m_strDeviceId = id;
    }
    if (m_strDeviceId != before) {
        // Queued on the settings writer, which never blocks the caller and
        // drains its queue at exit (a thread of its own could outlive it).
        CGlobal& global = CGlobal::Instance();
        QString file = global.GetUserDataInifilePath(QStringLiteral("/user_data/sys_ver.ini"));
        global.SaveSetting(file, QStringLiteral("report/deviceid"), QString::fromStdString(m_strDeviceId));
    }
    return m_strDeviceId;
}

std::string CKoAccountHelper::CreateDeviceID56()
{
    const std::string id = std::string(CGlobal::Instance().IsTVVersion() ? kTvPrefix : kPcPrefix) + CreateGUID();
    qDebug() << "create new deviceid " << QString::fromStdString(id);
    return id;
}

std::string CKoAccountHelper::GetDeviceID56()
{
    const std::string stored = CGlobal::Instance().GetConfigIni(CGlobal::Instance().GetMeetingInifilePath(), DeviceIdKey());
    if (stored.empty())
        return std::string();
    std::string id = base64_decode(stored);
    if (id.size() != kLongIdLength) {
        qDebug() << "GetDeviceID56 error: the deviceid is invalid. decode_str=" << QString::fromStdString(stored)
                 << ", undecode_str=" << QString::fromStdString(id);
        return std::string();
    }
    if (id == kRefusedId) {
        qDebug() << "repeat device id, return to recreate";
        return std::string();
    }
    const std::string copy = id;
    FixDeviceID(id);
    id = Lower(id);
    if (id != copy)
        SetDeviceID56(id);
    return id;
}

void CKoAccountHelper::SetDeviceID56(const std::string& id)
{
    const QString value = id.empty() ? QString()
                                     : QString::fromStdString(base64_encode(
                                           reinterpret_cast<const unsigned char*>(id.data()), unsigned(id.size())));
    CGlobal::Instance().SetConfigIni(CGlobal::Instance().GetMeetingInifilePath(), DeviceIdKey(), value);
}

std::string CKoAccountHelper::GetDeviceID36()
{
    std::string id = globalTestGetDeviceID().toStdString();
    if (id.size() != kShortIdLength) {
        qDebug() << "GetDeviceID36 error: the deviceid is invalid: " << QString::fromStdString(id);
        return std::string();
    }
    const std::string copy = id;
    FixDeviceID(id);
    id = Lower(id);
    if (id != copy)
        SetDeviceID36(id);
    return id;
}

void CKoAccountHelper::SetDeviceID36(std::string id)
{
    globalSaveDeviceID(QString::fromStdString(id));
}

void CKoAccountHelper::FixDeviceID(std::string& id)
{
    const bool tv = CGlobal::Instance().IsTVVersion();
    const std::string own = tv ? kTvPrefix : kPcPrefix;
    const std::string other = tv ? kPcPrefix : kTvPrefix;
    if (id.size() < kPrefixLength) {
        id.clear();
        return;
    }
    if (Lower(id.substr(0, kPrefixLength)) == other) {
        id.replace(0, kPrefixLength, own);
        SetValueToken(std::string());
        qDebug() << "the deviceid feature code is change, delete valueToken";
    }
}

std::string CKoAccountHelper::CreateGUID()
{
    std::string text = QUuid::createUuid().toString(QUuid::Id128).toLower().toStdString();
    if (text.size() != 32) {
        const qint64 first = QDateTime::currentMSecsSinceEpoch();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const qint64 second = QDateTime::currentMSecsSinceEpoch();
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%08x%08x%08x%08x", unsigned(quint64(first) >> 32), unsigned(first),
                      unsigned(quint64(second) >> 32), unsigned(second));
        text = buf;
    }
    qDebug() << "strUuid = " << QString::fromStdString(text);
    return text;
}

std::string CKoAccountHelper::GUID_Generator()
{
    QString uuid = globalTestGetDevUUID();
    if (uuid.isEmpty()) {
        const QUuid u = QUuid::createUuid();
        char buf[40];
        std::snprintf(buf, sizeof(buf), "%08X%04X%04X%02X%02X%02X%02X%02X%02X%02X%02X", unsigned(u.data1),
                      unsigned(u.data2), unsigned(u.data3), u.data4[0], u.data4[1], u.data4[2], u.data4[3],
                      u.data4[4], u.data4[5], u.data4[6], u.data4[7]);
        uuid = QString::fromLatin1(buf);
        globalSaveDevUUID(uuid);
    }
    return uuid.toStdString();
}

std::string CKoAccountHelper::MD5(std::string text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

std::string CKoAccountHelper::GetMeetingUserId()
{
    return MD5(DeviceId() + std::to_string(CGlobal::Instance().GetDeviceType()) + GetCustomerId());
}

std::string CKoAccountHelper::GetMeetingUserId(CCustomerInfo info)
{
    qDebug() << "[ACC]GetMeetingUserId device_id:" << QString::fromStdString(info.device_id)
             << ",device_type:" << info.device_type << ",customer_id:" << info.customer_id;
    return MD5(info.device_id + std::to_string(info.device_type) + std::to_string(info.customer_id));
}

std::string CKoAccountHelper::base64_encode(const unsigned char* data, unsigned int length)
{
    std::string out;
    out.reserve((length + 2) / 3 * 4);
    unsigned int i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8) | data[i + 2];
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    if (length - i == 1) {
        const unsigned v = unsigned(data[i]) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out += "==";
    } else if (length - i == 2) {
        const unsigned v = (unsigned(data[i]) << 16) | (unsigned(data[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

std::string CKoAccountHelper::base64_decode(const std::string& text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned int group = 0;
    int count = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            break; // "=" or a character outside the alphabet ends the text
        group = (group << 6) | unsigned(v);
        if (++count == 4) {
            out.push_back(char((group >> 16) & 0xff));
            out.push_back(char((group >> 8) & 0xff));
            out.push_back(char(group & 0xff));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        out.push_back(char((group >> 4) & 0xff));
    } else if (count == 3) {
        out.push_back(char((group >> 10) & 0xff));
        out.push_back(char((group >> 2) & 0xff));
    }
    return out;
}

bool CKoAccountHelper::GetMacByGetAdaptersInfo(QString& mac)
{
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        const auto flags = itf.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        mac = itf.hardwareAddress().remove(QLatin1Char(':'));
        break;
    }
    return true;
}

QString CKoAccountHelper::GetRandomMac()
{
    static const char kHex[] = "0123456789ABCDEF";
    static const char kOdd[] = "13579BDF";
    std::srand(unsigned(std::time(nullptr)));
    QString mac;
    for (int i = 0; i < 12; ++i)
        mac += QLatin1Char(i == 2 ? kOdd[std::rand() % 8] : kHex[std::rand() % 16]);
    qDebug() << "GetRandomMac";
    return mac;
}

QString CKoAccountHelper::AesDecodeData(QString text)
{
    if (text.isEmpty())
        return text;
    const QByteArray in = text.toUtf8();
    const std::string iv = m_strAppKey.substr(0, 16);
    char* out = nullptr;
    if (!Koas_Aes256DecodeData(in.constData(), m_strAppKey.c_str(), iv.c_str(), &out) || !out)
        return text;
    const QString plain = QString::fromUtf8(out);
    Koas_ReleaseDecodeOutData(out);
    return plain;
}
