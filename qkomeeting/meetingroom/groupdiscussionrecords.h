// Records of a discussion in groups and the reading of the server's
// discussion texts. The texts are JSON objects whose keys are taken only
// when they carry the expected type; everything else leaves a field alone.
#pragma once

#include <QString>
#include <QVector>

#include <functional>

struct GroupDiscussAuth {
    QString auth;
    int discuss_status = 0;
    int max_grs = 5;
};

struct GroupDiscussInfo {
    int allow_choose = 0;
    int auto_join_discuss = 0;
    int free_return = 0;
    int timed_end_discuss = 0;
    int timed_end_remind = 0;
    int countdown = 0;
    int discuss_status = 0;
    int max_grs = 0;
    int create_grs = 0;
    int allocate_type = 0;
    // Server clock readings, epoch seconds.
    qint64 discuss_start_time = 0;
    qint64 count_start_time = 0;
    qint64 cur_time = 0;
    QString allocate_grs;
};

struct DiscussGroupItem {
    QString gr_id;
    QString gr_n;
};

struct DiscussMemberItem {
    QString uuid;
    QString u_n;
    int u_s = 0;
};

struct DiscussHelpApply {
    QString gr_id;
    QString apply_id;
    QString apply_uuid;
    QString own_user_id;
};

struct DiscussRoomInfo {
    QString gr_id;
    QString global_discuss_id;
    QString room_name;
    QString gr_n;
};

struct DiscussCountdownInfo {
    int countdown = 0;
    qint64 cur_time = 0;
    qint64 count_start_time = 0;
};

namespace groupdiscuss {

// The pseudo group that holds the members without a group.
extern const char* const kDefaultGroupId;
extern const char* const kDefaultGroupName;

// Turns a member name as it travels into the name shown; returns the text
// unchanged when it cannot be deciphered.
using NameDecipher = std::function<QString(const QString&)>;

// The meeting library's deciphering (mode 3, 128-byte buffer).
QString DecipherMemberName(const QString& enciphered);

// 013600: `auth`, `discuss_status`, `max_grs`. Returns false for a text
// that is no JSON object. `maxGroupsGiven` tells whether `max_grs` came.
bool ApplyAuthText(const QByteArray& text, GroupDiscussAuth& auth, bool* maxGroupsGiven = nullptr);

// 013610 / 013522: the integer fields present and `allocate_grs`. When
// `grs_list` is an array, `groups` becomes the new list, starting with the
// pseudo group, and `groupsGiven` is set. `statusGiven` tells whether
// `discuss_status` came.
struct InfoUpdate {
    bool valid = false;
    bool statusGiven = false;
    bool groupsGiven = false;
    QVector<DiscussGroupItem> groups;
};
InfoUpdate ApplyInfoText(const QByteArray& text, GroupDiscussInfo& info);

// 013620: the group and its members (names deciphered).
bool ParseGroupMembers(const QByteArray& text, const NameDecipher& decipher, QString& groupId,
                       QVector<DiscussMemberItem>& members);

// 013511: one member and the group it is moved to.
bool ParseMemberStatus(const QByteArray& text, const NameDecipher& decipher, QString& groupId,
                       DiscussMemberItem& member);

// 013501 / 013502 / 013503: a group's id and name.
bool ParseGroupItem(const QByteArray& text, DiscussGroupItem& item);

// 013630: every help request of the list whose id and asker are both
// given (each one is kept, not only the last).
QVector<DiscussHelpApply> ParseHelpApplies(const QByteArray& text, const QString& ownUserId);

// 013521: the countdown fields present.
bool ApplyCountdownText(const QByteArray& text, DiscussCountdownInfo& countdown);

// 032800 / 032810: the room to enter (`gr_id`, `global_discuss_id`,
// `room_name`); the name field is left alone.
bool ApplyRoomText(const QByteArray& text, DiscussRoomInfo& room);

// "(mm:ss)" shown behind the title for a clock that is about to tick.
QString ClockSuffix(int clock);
// The text of the countdown bar for the seconds left.
QString EndCountdownText(int clock);

// One step of a running clock: true (and the clock one less) while it is
// above 0, false once it ran out.
bool TickDown(int& clock);

// The server's clock as the last record's `cur_time` set it: every clock of
// a discussion is read against it, so a client whose own clock is off
// still counts the same seconds as the server.
class ServerClock {
public:
    using LocalSeconds = std::function<qint64()>;
    explicit ServerClock(LocalSeconds localSeconds = {});
    void Sync(qint64 serverSeconds);
    qint64 Now() const;

private:
    LocalSeconds m_local;
    qint64 m_offset = 0;
};

// Seconds left of the end countdown: `countdown` minus the time passed
// since `count_start_time`.
int CountdownLeft(int countdown, qint64 countStartTime, qint64 serverNow);
// Seconds left of the time limit for a window opened late.
int LateOpenLeft(int timedEndDiscuss, qint64 discussStartTime, qint64 serverNow);

// Whether the room offers its group-discussion entry.
bool IsDiscussEntryAvailable(const GroupDiscussAuth& auth, const GroupDiscussInfo& info,
                             bool inGroupRoom, bool endCountdownRunning);

// What a discussion record asks of a participant after it was read.
enum class Invitation {
    None,           // nothing to do
    OwnReturn,      // the user came back by own choice: clear the flag, nothing more
    JoinAtOnce,     // ask for the group room now, with the toast
    AskToJoin,      // the invitation box
    ChooseTip,      // no group, but the participant may choose one
};
struct InvitationInput {
    QString role;
    int status = 0;  // the rights copy's status after the record
    bool ownReturn = false;
    bool inGroupRoom = false;
    QString currentGroupRoomId;
};
struct InvitationDecision {
    Invitation action = Invitation::None;
    bool startCountdown = false;  // a countdown runs and this client is in a group room
};
InvitationDecision DecideInvitation(const InvitationInput& in, const GroupDiscussInfo& info);

}  // namespace groupdiscuss
