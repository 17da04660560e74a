#pragma once
// The room's message switch as one table: every middle-layer id the meeting
// room answers for, to its handler (meetingroomdialog_dispatch.cpp); the
// room's concerns bring their own rows.
#include <komeetingdll/komsgpayload.h>

#include <functional>
#include <unordered_map>

class MeetingRoomDialog;
struct stMsgContent;

// The listener record a row's message carries in its first word, null for none.
inline const stMsgContent* ListenerRecord(const KoMsgPayload& payload)
{
    return reinterpret_cast<const stMsgContent*>(payload.wParam());
}

class RoomMessageTable {
public:
    using Handler = std::function<void(MeetingRoomDialog&, const KoMsgPayload&)>;
    using Table = std::unordered_map<int, Handler>;
    static const Table& Handlers();
    static bool IsRoomMessage(int msg);
    // Handles one message at once, whether the room shows or not.
    static void Dispatch(MeetingRoomDialog& room, const KoMsgPayload& payload);

private:
    // The rows the room answers itself.
    static Table RoomRows();
};
