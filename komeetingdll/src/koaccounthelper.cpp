#include "komeetingdll/koaccounthelper.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QSettings>
#include <QThreadPool>
#include <QUuid>

#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/ikomsglistener.h"

namespace {
constexpr char kDesktopDevicePrefix[] = "862021009000001000002901";
constexpr char kTvDevicePrefix[] = "862021009000002000002901";
} // namespace

CKoAccountHelper& CKoAccountHelper::GetInstance()
{
    static CKoAccountHelper helper;
    return helper;
}

CKoAccountHelper::CKoAccountHelper()
{
    // Account tasks run one at a time, in posting order.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

void CKoAccountHelper::SetListener(IKoMsgListener* listener)
{
    m_pListener = listener;
}

void CKoAccountHelper::Toast(QString text, uint timeout)
{
    if (m_pListener)
        m_pListener->ToastMsg(text, int(timeout), 0);
}

bool CKoAccountHelper::IsUserLogon()
{
    const int state = m_session.logged_on ? 2 : 0;
    qDebug() << "[ACC]GetSessionState iRet:" << state;
    return state == 2;
}

void CKoAccountHelper::LoginAnonymous(std::function<void(bool)> done)
{
    qDebug() << "[ACC]LoginAnonymous";
    m_bFirstLoginAns = false;
    if (m_session.start_anonymous_login) {
        m_session.start_anonymous_login(std::move(done));
        return;
    }
    // No account library: the sign-in fails, reported on a thread of its own
    // as the library would.
    std::thread([done = std::move(done)] {
        if (done)
            done(false);
    }).detach();
}

QString CKoAccountHelper::GetNickName()
{
    if (!IsUserLogon())
        return QCoreApplication::translate("CKoAccountHelper", "未登录");
    return m_session.nickname;
}

int CKoAccountHelper::GetSessionCloudType(int login)
{
    const int type = login == 0 ? m_session.cloud_type_anonymous : m_session.cloud_type_user;
    qDebug() << "[ACC]GetSessionCloudType iCloudType:" << type << ",iID:" << login;
    return type;
}

std::string CKoAccountHelper::GetLoginUserCustomerID()
{
    return m_session.login_customer_id;
}

std::string CKoAccountHelper::GetCustomerId()
{
    qDebug() << "[ACC]GetCustomerID strATmpCustomerID:" << QString::fromStdString(m_session.customer_id);
    return m_session.customer_id;
}

std::string CKoAccountHelper::GetSubscriberId()
{
    qDebug() << "[ACC]GetSubscriberId:" << QString::fromStdString(m_session.subscriber_id);
    return m_session.subscriber_id;
}

std::string CKoAccountHelper::DeviceId()
{
    std::lock_guard<std::mutex> g(m_deviceIdLock);
    if (!m_strDeviceId.empty())
        return m_strDeviceId;
    CGlobal& global = CGlobal::Instance();
    QSettings ini(global.GetMeetingInifilePath(), QSettings::IniFormat);
    const QString key = QStringLiteral("KoMeeting/deviceid");
    QString id = ini.value(key).toString();
    if (id.isEmpty()) {
        const char* prefix = global.IsTVVersion() ? kTvDevicePrefix : kDesktopDevicePrefix;
        id = QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).toUpper();
        ini.setValue(key, id);
        ini.sync();
    }
    m_strDeviceId = id.toStdString();
    return m_strDeviceId;
}

std::string CKoAccountHelper::GetMeetingUserId()
{
    const std::string text =
        DeviceId() + std::to_string(CGlobal::Instance().GetDeviceType()) + GetCustomerId();
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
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
