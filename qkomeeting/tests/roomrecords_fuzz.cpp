// libFuzzer target for what the meeting room reads from outside: the
// discussion texts and sign-in entries of the server and the whiteboard
// host's records. The first byte picks the reader, the rest is its input.
#include "checkinentry.h"
#include "groupdiscussionrecords.h"

#include <Slatehost/roomprotocol.h>

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace room = slatehost::room;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t which = data[0];
    const uint8_t* body = data + 1;
    const size_t length = size - 1;
    const QByteArray text(reinterpret_cast<const char*>(body), int(length));
    // Names pass as they are: the library's deciphering is not under test.
    const groupdiscuss::NameDecipher plain = [](const QString& name) { return name; };
    switch (which % 13) {
    case 0: {
        GroupDiscussInfo info;
        groupdiscuss::ApplyInfoText(text, info);
        break;
    }
    case 1: {
        GroupDiscussAuth auth;
        bool given = false;
        groupdiscuss::ApplyAuthText(text, auth, &given);
        break;
    }
    case 2: {
        QString group;
        QVector<DiscussMemberItem> members;
        groupdiscuss::ParseGroupMembers(text, plain, group, members);
        break;
    }
    case 3: {
        QString group;
        DiscussMemberItem member;
        groupdiscuss::ParseMemberStatus(text, plain, group, member);
        break;
    }
    case 4: {
        DiscussGroupItem item;
        groupdiscuss::ParseGroupItem(text, item);
        break;
    }
    case 5:
        groupdiscuss::ParseHelpApplies(text, QStringLiteral("u-own"));
        break;
    case 6: {
        DiscussCountdownInfo countdown;
        if (groupdiscuss::ApplyCountdownText(text, countdown))
            groupdiscuss::CountdownLeft(countdown.countdown, countdown.count_start_time, countdown.cur_time);
        break;
    }
    case 7: {
        DiscussRoomInfo info;
        groupdiscuss::ApplyRoomText(text, info);
        break;
    }
    case 8:
        room::DecodeContinueSignal(body, length);
        break;
    case 9:
        room::DecodeMoveRecord(body, length);
        break;
    case 10:
        room::DecodeToastText(body, length);
        room::DecodeNickname(body, length);
        break;
    case 11:
        room::DecodeSnapshotRequest(body, length);
        break;
    default: {
        CheckInItemInfo item;
        checkin::ParseEntry(QString::fromUtf8(text), item, 0);
        break;
    }
    }
    return 0;
}
