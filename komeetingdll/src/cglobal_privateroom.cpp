// Private rooms, private share codes and the room-range tips.
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/logredact.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/kosignalhelper.h"
#include "meetingapibridge.h"
#include "testhooks.h"
#include <komeetingdll/outsidejson.h>

namespace {

constexpr int kAnonymousLoginWaitMs = 5000;
std::atomic<int> g_anonymousLoginWaitMs{kAnonymousLoginWaitMs};

// The anonymous-login wait shared by every call and the login callback; the
// answered flag is set once and never cleared.
struct AnonymousLoginWait {
    std::mutex lock;
    std::condition_variable answered_cv;
    bool answered = false;
};

AnonymousLoginWait& LoginWait()
{
    static AnonymousLoginWait wait;
    return wait;
}

uint64_t ToBound(const QJsonValue& v)
{
    const double d = v.toDouble(0);
    if (!(d > 0))
        return 0;
    if (d >= 18446744073709551615.0)
        return UINT64_MAX;
    return uint64_t(d);
}

} // namespace

bool CGlobal::IsPrivateRoom(QString room)
{
    QString ranges = GetSignalSysCfgPrivateRoomRangeJson();
    if (ranges.isEmpty()) {
        qDebug() << "m_qstrPrivateRoomRangeJson is empty";
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        if (!account.IsUserLogon()) {
            AnonymousLoginWait& wait = LoginWait();
            account.m_bFirstLoginAns = true;
            account.LoginAnonymous([&wait](bool ok) {
                qDebug() << "LoginAnonymous pub bLoginSuccess:" << ok;
                std::lock_guard<std::mutex> g(wait.lock);
                wait.answered = true;
                wait.answered_cv.notify_all();
            });
            {
                std::unique_lock<std::mutex> g(wait.lock);
                wait.answered_cv.wait_for(g, std::chrono::milliseconds(g_anonymousLoginWaitMs.load()), [&wait] { return wait.answered; });
            }
            CKoSignalHelper::GetInstance().SetPublicParam(1);
        }
        QString fetched;
        if (FetchPrivateRoomRange(fetched) == 0) {
            std::lock_guard<std::mutex> g(m_cfgLock);
            m_qstrPrivateRoomRangeJson = fetched;
        }
        ranges = GetSignalSysCfgPrivateRoomRangeJson();
    }

    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(ranges.toUtf8(), doc);
    bool numeric = false;
    const uint64_t roomId = room.toULongLong(&numeric, 10);
    qDebug() << "[MID]qstrRoomID:" << room;
    if (!parsed) {
        qDebug() << "[MID]jsonError jsonPriRoomRange:" << CutForLog(ranges);
        return false;
    }
    const QJsonArray array = doc.array();
    qDebug() << "[MID]jsonArray size:" << array.size();
    for (const QJsonValue& item : array) {
        const QJsonObject obj = item.toObject();
        const uint64_t start = ToBound(obj.value(QStringLiteral("f")));
        const uint64_t end = ToBound(obj.value(QStringLiteral("t")));
        qDebug() << "[MID]objItem:" << obj << ",objKeys:" << obj.keys() << ",f:" << start << ",t:" << end;
        qDebug() << "[MID]ul64Start:" << start << ",ul64End:" << end << ",MyRoomID:" << (numeric ? roomId : 0);
        if (start <= (numeric ? roomId : 0) && (numeric ? roomId : 0) <= end) {
            qDebug() << "[MID]IsPrivateRoomID==true";
            return true;
        }
    }
    qDebug() << "[MID]IsPrivateRoomID==false";
    return false;
}

bool CGlobal::IsPrivateShareCode(QString code)
{
    if (code.isEmpty()) {
        qDebug() << "[MID]qstrShareCode.isEmpty()";
        return false;
    }
    const QString first = code.left(1);
    const QString codes = GetSignalSysCfgPrivateShareCodeJson();
    qDebug() << "[MID]CGlobal::IsPrivateShareCode qstrFirstCode:" << first << ",shareCodeJson:" << CutForLog(codes);
    if (codes.contains(first, Qt::CaseSensitive)) {
        qDebug() << "[MID]CGlobal::IsPrivateShareCode contains";
        return true;
    }
    return false;
}

QString CGlobal::GetSignalSysCfgSelectRoomRangeTips(bool chinese)
{
    const QString tips = CfgText(m_qstrSignalSelectRoomRangeTips);
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(tips.toUtf8(), doc);
    qDebug() << "[APP]m_qstrSignalSelectRoomRangeTips:" << tips;
    if (doc.isNull() || !parsed) {
        qDebug() << "[APP]GetSignalSysCfgSelectRoomRangeTips parse json error";
        return QString();
    }
    QString zh;
    QString en;
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (it.key() == QLatin1String("zh"))
            zh = it.value().toString();
        else if (it.key() == QLatin1String("en"))
            en = it.value().toString();
    }
    return chinese ? zh : en;
}

#ifdef KOMEETINGDLL_TEST_HOOKS
namespace komeeting_test {
void SetAnonymousLoginWait(int ms)
{
    g_anonymousLoginWaitMs = ms > 0 ? ms : kAnonymousLoginWaitMs;
}
} // namespace komeeting_test
#endif // KOMEETINGDLL_TEST_HOOKS
