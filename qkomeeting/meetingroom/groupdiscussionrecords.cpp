/*
 * Turns the server's discussion texts into records and works out what follows from them: the
 * seconds a clock has left, whether the entry is offered, and what a participant is asked to do.
 * The readers share ReadObject and the Take helpers, which write a field only once its value has
 * passed the check, so a partial text can update a filled record. The decisions near the end
 * depend only on their arguments; ServerClock alone keeps state between calls.
 */
#include "groupdiscussionrecords.h"

#include <KoMeetingApi/KoMeetingApi.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include <climits>
#include <limits>

namespace groupdiscuss {

const char* const kDefaultGroupId = "default";
// Holds characters outside Latin-1, so it has to go through QString::fromUtf8, while the id above
// is plain ASCII and can be compared as QLatin1String.
const char* const kDefaultGroupName = "未分配";

namespace {

bool ReadObject(const QByteArray& text, QJsonObject& out)
{
    QJsonDocument doc;
    if (!OutsideJson::Parse(text, doc) || !doc.isObject())
        return false;
    out = doc.object();
    return true;
}

// Runs `take` on the text's object; false for a text that is no object.
template <typename Take>
bool ReadInto(const QByteArray& text, Take&& take)
{
    QJsonObject o;
    if (!ReadObject(text, o))
        return false;
    take(o);
    return true;
}

// Numbers only; a text, anything else or a number the field cannot hold
// leaves the field alone.
template <typename T>
bool TakeNumber(const QJsonObject& o, const char* key, T& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    // Within the field once truncated. For a 64-bit field the bounds as
    // doubles are -2^63 and 2^63 exactly, so its lowest value stays out: a
    // reader may use it as "not given".
    const double low = double(std::numeric_limits<T>::min()) - 1.0;
    // For an int the open range runs from -2147483649 to 2147483648: 2147483647.9 passes and is
    // cut to 2147483647, while 2147483648 is refused. The check must precede the cast, because
    // converting a double outside the type's range is undefined.
    const double high = double(std::numeric_limits<T>::max()) + 1.0;
    if (!(d > low && d < high))
        return false;
    field = T(d);
    return true;
}

bool TakeInt(const QJsonObject& o, const char* key, int& field)
{
    return TakeNumber(o, key, field);
}

bool TakeInt(const QJsonObject& o, const char* key, qint64& field)
{
    return TakeNumber(o, key, field);
}

bool TakeString(const QJsonObject& o, const char* key, QString& field)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        return false;
    field = v.toString();
    return true;
}

DiscussMemberItem ReadMember(const QJsonObject& o, const NameDecipher& decipher)
{
    DiscussMemberItem m;
    TakeString(o, "uuid", m.uuid);
    QString name;
    // Deciphered only when the name came as a text. An empty `decipher` keeps it as received,
    // since calling an empty std::function would throw.
    if (TakeString(o, "u_n", name))
        m.u_n = decipher ? decipher(name) : name;
    TakeInt(o, "u_s", m.u_s);
    return m;
}

}  // namespace

QString DecipherMemberName(const QString& enciphered)
{
    char plain[128] = {};
    if (MeetingApi_DecryptMessage(enciphered.toUtf8().constData(), plain, int(sizeof plain), 3) != 0)
        return enciphered;
    plain[sizeof plain - 1] = '\0';
    return QString::fromUtf8(plain);
}

bool ApplyAuthText(const QByteArray& text, GroupDiscussAuth& auth, bool* maxGroupsGiven)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeString(o, "auth", auth.auth);
        TakeInt(o, "discuss_status", auth.discuss_status);
        const bool maxGiven = TakeInt(o, "max_grs", auth.max_grs);
        if (maxGroupsGiven)
            *maxGroupsGiven = maxGiven;
    });
}

InfoUpdate ApplyInfoText(const QByteArray& text, GroupDiscussInfo& info)
{
    InfoUpdate update;
    QJsonObject o;
    if (!ReadObject(text, o))
        return update;
    update.valid = true;
    TakeInt(o, "allow_choose", info.allow_choose);
    TakeInt(o, "auto_join_discuss", info.auto_join_discuss);
    TakeInt(o, "free_return", info.free_return);
    TakeInt(o, "timed_end_discuss", info.timed_end_discuss);
    TakeInt(o, "timed_end_remind", info.timed_end_remind);
    TakeInt(o, "countdown", info.countdown);
    update.statusGiven = TakeInt(o, "discuss_status", info.discuss_status);
    TakeInt(o, "max_grs", info.max_grs);
    TakeInt(o, "create_grs", info.create_grs);
    TakeInt(o, "allocate_type", info.allocate_type);
    TakeInt(o, "discuss_start_time", info.discuss_start_time);
    TakeInt(o, "count_start_time", info.count_start_time);
    TakeInt(o, "cur_time", info.cur_time);
    TakeString(o, "allocate_grs", info.allocate_grs);

    const QJsonValue list = o.value(QLatin1String("grs_list"));
    // An empty array still counts as a list and yields the pseudo group alone, while a missing or
    // mistyped `grs_list` leaves `groupsGiven` false, so the caller can tell "no groups" from
    // "nothing said".
    if (list.isArray()) {
        update.groupsGiven = true;
        update.groups.append({QString::fromLatin1(kDefaultGroupId), QString::fromUtf8(kDefaultGroupName)});
        for (const QJsonValue& v : list.toArray()) {
            if (!v.isObject())
                continue;
            DiscussGroupItem g;
            TakeString(v.toObject(), "gr_id", g.gr_id);
            TakeString(v.toObject(), "gr_n", g.gr_n);
            update.groups.append(g);
        }
    }
    return update;
}

bool ParseGroupMembers(const QByteArray& text, const NameDecipher& decipher, QString& groupId,
                       QVector<DiscussMemberItem>& members)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeString(o, "gr_id", groupId);
        // Emptied even when `u_list` is missing, since toArray() of anything but an array is
        // empty: the text replaces the member list and never adds to it. `groupId`, by contrast,
        // keeps its value when `gr_id` is missing.
        members.clear();
        for (const QJsonValue& v : o.value(QLatin1String("u_list")).toArray()) {
            if (v.isObject())
                members.append(ReadMember(v.toObject(), decipher));
        }
    });
}

bool ParseMemberStatus(const QByteArray& text, const NameDecipher& decipher, QString& groupId,
                       DiscussMemberItem& member)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeString(o, "gr_id", groupId);
        // The member is replaced whole: without `u_s`, for instance, it ends with 0 and not with
        // its former value.
        member = ReadMember(o, decipher);
    });
}

bool ParseGroupItem(const QByteArray& text, DiscussGroupItem& item)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeString(o, "gr_id", item.gr_id);
        TakeString(o, "gr_n", item.gr_n);
    });
}

QVector<DiscussHelpApply> ParseHelpApplies(const QByteArray& text, const QString& ownUserId)
{
    QVector<DiscussHelpApply> applies;
    QJsonObject o;
    if (!ReadObject(text, o))
        return applies;
    QString groupId;
    TakeString(o, "gr_id", groupId);
    for (const QJsonValue& v : o.value(QLatin1String("apply_list")).toArray()) {
        if (!v.isObject())
            continue;
        DiscussHelpApply a;
        a.gr_id = groupId;
        a.own_user_id = ownUserId;
        TakeString(v.toObject(), "apply_uuid", a.apply_uuid);
        TakeString(v.toObject(), "apply_id", a.apply_id);
        if (!a.apply_uuid.isEmpty() && !a.apply_id.isEmpty())
            applies.append(a);
    }
    return applies;
}

bool ApplyCountdownText(const QByteArray& text, DiscussCountdownInfo& countdown)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeInt(o, "countdown", countdown.countdown);
        TakeInt(o, "cur_time", countdown.cur_time);
        TakeInt(o, "count_start_time", countdown.count_start_time);
    });
}

bool ApplyRoomText(const QByteArray& text, DiscussRoomInfo& room)
{
    return ReadInto(text, [&](const QJsonObject& o) {
        TakeString(o, "gr_id", room.gr_id);
        TakeString(o, "global_discuss_id", room.global_discuss_id);
        TakeString(o, "room_name", room.room_name);
    });
}

QString ClockSuffix(int clock)
{
    // Shows the clock as it will stand after the tick: 61 gives (01:00) and 1 gives (00:00).
    // Minutes are not split into hours, so 3601 gives (60:00). Expects a clock of at least 1.
    const int shown = clock - 1;
    return QString::asprintf("(%02d:%02d)", shown / 60, shown % 60);
}

QString EndCountdownText(int clock)
{
    return QString::fromUtf8("讨论组将在") + QString::asprintf("%02d", clock - 1) +
           QString::fromUtf8("秒后结束");
}

// A clock of 2 answers true, true, then false: the step that reaches 0 still counts, and the end
// is reported by the call after it.
bool TickDown(int& clock)
{
    if (clock <= 0)
        return false;
    --clock;
    return true;
}

namespace {

// Clock readings beyond any real date are held at a far one, so the
// differences below cannot overflow.
qint64 Reading(qint64 seconds)
{
    constexpr qint64 kFar = qint64(1) << 40;
    return qBound(-kFar, seconds, kFar);
}

int SecondsLeft(int limit, qint64 start, qint64 now)
{
    // With limit 600 and start 1000, now 1030 leaves 570 and now 1700 leaves -100. A passed limit
    // comes out negative and is not held at 0, so callers must expect that.
    const qint64 left = qint64(limit) - (Reading(now) - Reading(start));
    return int(qBound<qint64>(INT_MIN, left, INT_MAX));
}

} // namespace

ServerClock::ServerClock(LocalSeconds localSeconds) : m_local(std::move(localSeconds))
{
    if (!m_local)
        m_local = [] { return QDateTime::currentSecsSinceEpoch(); };
}

void ServerClock::Sync(qint64 serverSeconds)
{
    // Only the difference is kept: server 1000 against local 940 stores 60, and at local 950 Now()
    // gives 1010. Before the first Sync the offset is 0 and Now() is the local time.
    m_offset = Reading(serverSeconds) - Reading(m_local());
}

qint64 ServerClock::Now() const
{
    return m_local() + m_offset;
}


int CountdownLeft(int countdown, qint64 countStartTime, qint64 serverNow)
{
    return SecondsLeft(countdown, countStartTime, serverNow);
}

int LateOpenLeft(int timedEndDiscuss, qint64 discussStartTime, qint64 serverNow)
{
    return SecondsLeft(timedEndDiscuss, discussStartTime, serverNow);
}

bool IsDiscussEntryAvailable(const GroupDiscussAuth& auth, const GroupDiscussInfo& info,
                             bool inGroupRoom, bool endCountdownRunning)
{
    // Checked ahead of the role, so a limit of 0 closes the entry even to the host.
    if (auth.max_grs < 1)
        return false;
    if (auth.auth == QLatin1String("HOST"))
        return true;
    if (auth.auth == QLatin1String("ADMIN"))
        return auth.discuss_status > 0;
    if (auth.auth != QLatin1String("VIEWER") || auth.discuss_status != 2)
        return false;
    // A viewer needs a real group or the right to choose one, and the entry stays closed inside a
    // group room or during an end countdown.
    const bool hasGroup = !info.allocate_grs.isEmpty() && info.allocate_grs != QLatin1String(kDefaultGroupId);
    return (hasGroup || info.allow_choose != 0) && !inGroupRoom && !endCountdownRunning &&
           info.count_start_time == 0;
}

InvitationDecision DecideInvitation(const InvitationInput& in, const GroupDiscussInfo& info)
{
    InvitationDecision d;
    // Tested first: otherwise the same record could ask a viewer with an assigned group to go
    // back, or send them there at once.
    if (in.ownReturn) {
        d.action = Invitation::OwnReturn;
        return d;
    }
    if (in.role != QLatin1String("VIEWER") || in.status != 2)
        return d;
    if (info.count_start_time != 0) {
        // Outside a group room a running countdown ends the matter with None. Inside, the flag is
        // set and the checks go on, so one decision can carry both a countdown and a move to
        // another group.
        if (!in.inGroupRoom)
            return d;
        d.startCountdown = true;
    }
    const QString& group = info.allocate_grs;
    if (!group.isEmpty() && group != QLatin1String(kDefaultGroupId)) {
        if (in.inGroupRoom && group == in.currentGroupRoomId)
            return d;
        // A viewer already in another group's room is moved without being asked, even with
        // `auto_join_discuss` 0; the box is only for one who is in no group room.
        d.action = (info.auto_join_discuss != 0 || in.inGroupRoom) ? Invitation::JoinAtOnce : Invitation::AskToJoin;
        return d;
    }
    if (info.allow_choose == 1)
        d.action = Invitation::ChooseTip;
    return d;
}

}  // namespace groupdiscuss
