// The hub's list of chat-app members invited to the meeting who have not
// joined yet: the notices that feed it, its search, re-invitation and
// removal, and the avatars of members and participants.
#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/logredact.h>

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <komeetingdll/outsidejson.h>

#include <algorithm>

#include <algorithm>

namespace {

const QColor kBigBackground(230, 230, 230, 255);
const QColor kSmallBackground(QStringLiteral("#FFFFFF"));

// Turns downloaded bytes into a head image of the given side. Bytes that are no picture give a
// null image, which is still passed on to MakeCircleImage.
QImage CircleFrom(const QByteArray& body, int side, const QColor& background)
{
    QImage image = QImage::fromData(body);
    QGlobalFunc::MakeCircleImage(side, side, image, background);
    return image;
}

// Callers need one test only: a null document means the text was unusable. The text is shortened
// before it reaches the log.
QJsonDocument ParseNotice(const char* parser, const QString& json)
{
    QJsonDocument doc;
    const bool parsed = OutsideJson::Parse(json.toUtf8(), doc);
    if (doc.isNull() || !parsed)
        qDebug() << parser << " error, qstrJson:" << CutForLog(json);
    return doc;
}

} // namespace

// Turns an array of members into records and merges each into the list through
// AddOrUpdateKoChatUnJoinPerson. Listeners get one signal after the whole array rather than one
// per member. False means the text could not be parsed and nothing changed.
bool QGlobalData::ParseKoChatMembers(const char* parser, const QString& json, bool broadcast)
{
    const QJsonDocument doc = ParseNotice(parser, json);
    if (doc.isNull())
        return false;
    const QString localOpenId = QString::fromStdString(CGlobal::Instance().m_strKochatOpenId);
    // A document that is not an array counts as an empty one: no member is added, but the signal
    // still goes out and the result is true.
    for (const QJsonValue& element : doc.array()) {
        // An element that is not an object becomes an empty object here and is skipped along with
        // the truly empty ones.
        const QJsonObject object = element.toObject();
        if (object.isEmpty())
            continue;
        auto* person = new ST_KoChatUnJoinPerson();
        // Starting value, replaced when the element has a "status" of its own. The call notices
        // later set 11 for a timeout, 12 for a cancelled call and 13 for a rejected one.
        person->iStatus = broadcast ? 0 : 10;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString key = it.key();
            // A broadcast is read by the "ko_" names only; lists and replies may also use the chat
            // application's own names, such as "avatarUrl".
            if (key == QLatin1String("ko_avatar_url") || (!broadcast && key == QLatin1String("avatarUrl")))
                person->qstrAvatarUrl = it.value().toString();
            else if (key == QLatin1String("ko_name") || (!broadcast && key == QLatin1String("name")))
                person->qstrName = it.value().toString();
            else if (key == QLatin1String("ko_open_id") || (!broadcast && key == QLatin1String("openId")))
                person->qstrOpenID = it.value().toString();
            else if (key == QLatin1String("customer_id"))
                person->qstrCustomerID = it.value().isString() ? it.value().toString() : QString();
            else if (key == QLatin1String("status"))
                person->iStatus = it.value().toInt();
        }
        // The local user is in the meeting already and must not be listed as still to join. No
        // list holds the record yet, so it is deleted right here.
        if (person->qstrOpenID == localOpenId) {
            delete person;
            continue;
        }
        // Worked out once per record, so that a search can match the pinyin without converting
        // names at each keystroke.
        person->qstrPinYin = GetPinYinOfText(person->qstrName.trimmed());
        AddOrUpdateKoChatUnJoinPerson(person);
    }
    emit sigKoChatUnJoinListUpdate();
    return true;
}

// Shared by the notices that concern one member. `each` gets the open id and does the actual
// change; the signal follows, so listeners see the list after it. A document that is not an object
// calls nothing but still returns true.
bool QGlobalData::ParseKoChatOpenIds(const char* parser, const QString& json,
                                     const std::function<void(const QString&)>& each)
{
    const QJsonDocument doc = ParseNotice(parser, json);
    if (doc.isNull())
        return false;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("ko_open_id"))
            each(it.value().toString());
    }
    emit sigKoChatUnJoinListUpdate();
    return true;
}

bool QGlobalData::parseKoChatInviteJoinBroadcast(QString json)
{
    return ParseKoChatMembers("parseKoChatInviteJoinBroadcast", json, true);
}

bool QGlobalData::parseKoChatUnJoinList(QString json)
{
    return ParseKoChatMembers("parseKoChatUnJoinList", json, false);
}

bool QGlobalData::parseKoChatInviteJoinResp(QString json)
{
    qDebug() << "[APP]qstrJson:" << CutForLog(json);
    return ParseKoChatMembers("parseKoChatInviteJoinResp", json, false);
}

namespace {
std::function<void(const QString&)> RemoveMember(QGlobalData* hub)
{
    return [hub](const QString& openId) {
        // An id not in the list is ignored, so the same notice may come twice.
        ST_KoChatUnJoinPerson* person = hub->FindKoChatUnJoinPerson(openId);
        if (!person)
            return;
        // The placeholder leaves the registry before its member record goes.
        if (person->pVideoCtrl)
            hub->DeleteVideoCtrlByUserID(person->pVideoCtrl->m_strUserId);
        // Both lists let go of the member before the record is deleted, or m_listKoChatUnJoin
        // would keep a dangling pointer. The search list holds ids, not pointers.
        hub->m_listKoChatUnJoin.removeOne(person);
        hub->m_listKoChatUnJoinSearch.removeAll(openId);
        delete person;
    };
}
} // namespace

bool QGlobalData::parseKoChatJoined(QString json)
{
    return ParseKoChatOpenIds("parseKoChatJoined", json, RemoveMember(this));
}

bool QGlobalData::parseKoChatDelUnJoined(QString json)
{
    return ParseKoChatOpenIds("parseKoChatDelUnJoined", json, RemoveMember(this));
}

namespace {
std::function<void(const QString&)> SetStatus(QGlobalData* hub, int status)
{
    // Changes the status only; the update signal comes from ParseKoChatOpenIds once this has run.
    return [hub, status](const QString& openId) {
        if (ST_KoChatUnJoinPerson* person = hub->FindKoChatUnJoinPerson(openId))
            person->iStatus = status;
    };
}
} // namespace

bool QGlobalData::parseKoChatCallCancel(QString json)
{
    return ParseKoChatOpenIds("parseKoChatCallCancel", json, SetStatus(this, 12));
}

bool QGlobalData::parseKoChatCallTimeout(QString json)
{
    return ParseKoChatOpenIds("parseKoChatCallTimeout", json, SetStatus(this, 11));
}

bool QGlobalData::parseKoChatCallReject(QString json)
{
    return ParseKoChatOpenIds("parseKoChatCallReject", json, SetStatus(this, 13));
}

ST_KoChatUnJoinPerson* QGlobalData::FindKoChatUnJoinPerson(const QString& openId)
{
    for (ST_KoChatUnJoinPerson* person : m_listKoChatUnJoin) {
        if (person->qstrOpenID == openId)
            return person;
    }
    return nullptr;
}

// Takes ownership of `person`: it is either appended to the list or deleted, so the caller must
// not use it afterwards.
void QGlobalData::AddOrUpdateKoChatUnJoinPerson(ST_KoChatUnJoinPerson* person)
{
    // Copied first because `person` may be deleted before the avatar is requested at the end.
    const QString openId = person->qstrOpenID;
    const QString url = person->qstrAvatarUrl;
    if (ST_KoChatUnJoinPerson* known = FindKoChatUnJoinPerson(openId)) {
        // A known member keeps its record, and with it the name, the images and the placeholder
        // tile; only status and avatar address are taken over.
        known->iStatus = person->iStatus;
        known->qstrAvatarUrl = person->qstrAvatarUrl;
        delete person;
    } else if (GetVideoCtrlByOpenID(openId.toStdString())) {
        // Joined meanwhile.
        delete person;
        return;
    } else {
        m_listKoChatUnJoin.append(person);
    }
    // Runs for new and known members alike, so a repeated notice fetches the avatar again.
    RequestKoChatHeadImg(openId, url);
}

namespace {
// Addresses come from peers' notices and records: only web addresses are fetched.
bool IsWebAddress(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    return address.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
} // namespace

void QGlobalData::RequestKoChatHeadImg(const QString& openId, const QString& url)
{
    const QUrl address(url);
    if (!IsWebAddress(address)) {
        // An empty address just means there is no avatar and is not worth a warning.
        if (!url.isEmpty())
            qWarning() << "[APP]avatar address not fetched, openID:" << openId << ", scheme:" << address.scheme();
        return;
    }
    if (!m_netMgrKoChat) {
        m_netMgrKoChat = new QNetworkAccessManager(this);
        connect(m_netMgrKoChat, &QNetworkAccessManager::finished, this, &QGlobalData::OnKoChatHeadImgReply);
    }
    QNetworkReply* reply = m_netMgrKoChat->get(QNetworkRequest(address));
    // Stored by open id instead of record pointer, because the record may be deleted while the
    // download runs. The reply handler looks the member up again.
    m_mapKoChatNetReply.insert(reply, openId);
}

namespace {
QImage DefaultHead(int size, const QColor& background)
{
    QImage image;
    QGlobalFunc::GetSvgImage(QStringLiteral(":/Image/skin2/VideoSvg/NoHead.svg"), size, size, image, false);
    QGlobalFunc::MakeCircleImage(size, size, image, background);
    return image;
}
} // namespace

const QImage& QGlobalData::DefaultHeadBig()
{
    // Drawn on first use and then kept; a null image means it has not been drawn yet.
    if (m_imgDefaultHeadBig.isNull())
        m_imgDefaultHeadBig = DefaultHead(80, kBigBackground);
    return m_imgDefaultHeadBig;
}

const QImage& QGlobalData::DefaultHeadSmall()
{
    if (m_imgDefaultHeadSmall.isNull())
        m_imgDefaultHeadSmall = DefaultHead(32, kSmallBackground);
    return m_imgDefaultHeadSmall;
}

// True means only that a download was started. False tells the caller that no image will come,
// because the control is null or the address is not http or https.
bool QGlobalData::RequestHeadImg(CVideoCtrl* ctrl, const QString& url)
{
    const QUrl address(url);
    if (!ctrl || !IsWebAddress(address))
        return false;
    if (!m_netMgrHeadImg) {
        m_netMgrHeadImg = new QNetworkAccessManager(this);
        connect(m_netMgrHeadImg, &QNetworkAccessManager::finished, this, &QGlobalData::OnHeadImgReply);
    }
    m_mapHeadImgNetReply.insert(m_netMgrHeadImg->get(QNetworkRequest(address)), ctrl);
    return true;
}

void QGlobalData::OnHeadImgReply(QNetworkReply* reply)
{
    reply->deleteLater();
    // The entry is removed whatever the outcome, so the map does not keep pointers to finished
    // replies.
    auto it = m_mapHeadImgNetReply.find(reply);
    if (it == m_mapHeadImgNetReply.end())
        return;
    CVideoCtrl* ctrl = it.value();
    m_mapHeadImgNetReply.erase(it);
    // A control deleted meanwhile is never touched.
    if (reply->error() != QNetworkReply::NoError || IsVideoCtrlHadDelete(ctrl, false))
        return;
    const QByteArray body = reply->readAll();
    ctrl->SetHeadImgSmall(CircleFrom(body, 32, kSmallBackground));
    ctrl->SetHeadImgBig(CircleFrom(body, 80, kBigBackground));
}

void QGlobalData::OnKoChatHeadImgReply(QNetworkReply* reply)
{
    // A reply with no entry belongs to a list that ClearKoChatUnJoin has emptied since; it is
    // released without further work.
    auto it = m_mapKoChatNetReply.find(reply);
    if (it == m_mapKoChatNetReply.end()) {
        qDebug() << "iter == m_mapKoChatNetReply.end()";
        reply->deleteLater();
        return;
    }
    const QString openId = it.value();
    if (reply->error() != QNetworkReply::NoError) {
        qDebug() << "pReply->error() != QNetworkReply::NoError openID:" << openId;
        reply->deleteLater();
        m_mapKoChatNetReply.erase(it);
        return;
    }
    const QByteArray body = reply->readAll();
    ST_KoChatUnJoinPerson* person = FindKoChatUnJoinPerson(openId);
    if (person) {
        person->imgHeadSmall = CircleFrom(body, 32, kSmallBackground);
        person->imgHeadBig = CircleFrom(body, 80, kBigBackground);
        // The placeholder tile has images of its own, so a new avatar must be set there as well as
        // in the record.
        if (person->pVideoCtrl) {
            person->pVideoCtrl->SetHeadImgBig(person->imgHeadBig);
            person->pVideoCtrl->SetHeadImgSmall(person->imgHeadSmall);
        }
    }
    qDebug() << "openID:" << openId << ", bFind:" << (person != nullptr);
    // The member may have joined during the download. The record is then gone, and the picture
    // goes to the participant's control with the same open id.
    if (!person) {
        if (CVideoCtrl* ctrl = GetVideoCtrlByOpenID(openId.toStdString())) {
            qDebug() << "set VideoCtrl head img userName:" << ctrl->m_qstrName;
            ctrl->SetHeadImgSmall(CircleFrom(body, 32, kSmallBackground));
            ctrl->SetHeadImgBig(CircleFrom(body, 80, kBigBackground));
        }
    }
    reply->deleteLater();
    m_mapKoChatNetReply.erase(it);
    if (!m_pKoChatUpdateTimer) {
        m_pKoChatUpdateTimer = new QTimer(this);
        m_pKoChatUpdateTimer->setObjectName(QStringLiteral("koChatUpdateTimer"));
        m_pKoChatUpdateTimer->setSingleShot(true);
        connect(m_pKoChatUpdateTimer, &QTimer::timeout, this, &QGlobalData::sigKoChatUnJoinListUpdate);
    }
    // Each reply restarts the 2 seconds, so a burst of avatars causes one update: replies at 0,
    // 1.5 and 3 s give a single signal at 5 s.
    m_pKoChatUpdateTimer->stop();
    m_pKoChatUpdateTimer->start(2000);
}

// Compares in upper case against name and pinyin, and keeps the hits as open ids. An empty text
// switches the search off, which differs from a search without hits: there the flag stays true
// with an empty result.
void QGlobalData::SearchKoChatUnJoinListByText(QString text)
{
    text = text.toUpper();
    m_listKoChatUnJoinSearch.clear();
    if (text.isEmpty()) {
        m_bSearchKoChatUnJoin = false;
    } else {
        m_bSearchKoChatUnJoin = true;
        for (ST_KoChatUnJoinPerson* person : m_listKoChatUnJoin) {
            if (person->qstrName.toUpper().contains(text) || person->qstrPinYin.toUpper().contains(text))
                m_listKoChatUnJoinSearch.append(person->qstrOpenID);
        }
    }
    emit sigKoChatUnJoinListUpdate();
}

void QGlobalData::ClearKoChatUnJoin()
{
    // Each record's placeholder tile goes with it: through the registry when
    // it is registered under the member's key, directly when nothing else
    // holds it (a control registered under another key is not the record's).
    for (ST_KoChatUnJoinPerson* person : m_listKoChatUnJoin) {
        CVideoCtrl* placeholder = person ? person->pVideoCtrl : nullptr;
        if (!placeholder)
            continue;
        // Cleared before the tile is deleted, so the record does not point to a dead control.
        person->pVideoCtrl = nullptr;
        const std::string key = "unjoined_" + person->qstrOpenID.toStdString();
        // Held to the end of this pass, so the registry stays the same between the lookups and the
        // deletion based on them.
        QMutexLocker lock(&m_mutexUserVideo);
        const auto own = m_UserVideoMap.find(key);
        // The key alone is not enough: the entry must also be this very control, or another tile
        // would be deleted.
        if (own != m_UserVideoMap.end() && own->second == placeholder) {
            DeleteVideoCtrlByUserID(key);
            continue;
        }
        const bool heldElsewhere = std::any_of(m_UserVideoMap.begin(), m_UserVideoMap.end(),
                                               [placeholder](const auto& entry) { return entry.second == placeholder; });
        // A control already noted as deleted is left alone; deleting it again would free it twice.
        if (!heldElsewhere && !m_mapHadDeleteVideoCtrl.contains(placeholder))
            delete placeholder;
    }
    // Comes after the loop, which still reads the open id and tile of each record.
    qDeleteAll(m_listKoChatUnJoin);
    m_listKoChatUnJoin.clear();
    m_listKoChatUnJoinSearch.clear();
    m_bSearchKoChatUnJoin = false;
    // Their replies end at the lookup.
    m_mapKoChatNetReply.clear();
}

// Wraps one member in an array, the shape and key names that ParseKoChatMembers reads. Without a
// person, or with bBuild false, the result is empty bytes and not an empty array.
QByteArray BuildKoChatInviteJson(ST_KoChatUnJoinPerson* person, bool bBuild)
{
    if (!bBuild || !person)
        return QByteArray();
    QJsonObject member;
    member.insert(QStringLiteral("ko_name"), person->qstrName);
    member.insert(QStringLiteral("ko_avatar_url"), person->qstrAvatarUrl);
    member.insert(QStringLiteral("ko_open_id"), person->qstrOpenID);
    QString text = QString::fromUtf8(QJsonDocument(QJsonArray{member}).toJson());
    static const QRegularExpression kSpace(QStringLiteral("[\\s]+"));
    text.remove(kSpace);
    return text.toUtf8();
}
