#pragma once
// Two whole clients sharing through the local cloud: the meeting they meet in
// and their joining order, common to the share road tests.
#include "cloudmeetingjoin.h"
#include "roomclient.h"

#include <wire/boardsignature.h>
#include <localcloud/localcloudscript.h>

#include <gtest/gtest.h>

#include <string>

namespace sharingroad {

// A running meeting in which everybody may share without asking; a board key
// lets its whiteboard start.
inline bool PutSharingMeeting(localcloud::LocalCloudScript& script, const std::string& number, const std::string& theme,
                              const std::string& boardKey = std::string())
{
    if (!CloudMeetingJoin::PutRunningMeeting(script, number, theme))
        return false;
    auto meeting = script.get("meeting", number);
    if (!meeting)
        return false;
    (*meeting)["all_share_desktop"] = 1;
    if (!boardKey.empty())
        localcloud::AddBoardKey(*meeting, 1, boardKey); // an attendee of its own: no account has id 1
    return script.put("meeting", number, *meeting);
}

// Alice is in first; then Bob, who sees both tiles.
inline ::testing::AssertionResult AliceThenBobJoined(roomclient::RoomClient& alice, roomclient::RoomClient& bob)
{
    using roomclient::RoomState;
    if (!alice.started() || !alice.WaitFor([](const RoomState& s) { return s.joined() && !s.self().empty(); }))
        return ::testing::AssertionFailure() << "Alice did not join";
    if (!bob.started() || !bob.WaitFor([](const RoomState& s) {
            return s.joined() && !s.self().empty() && s.tiles() == 2;
        }))
        return ::testing::AssertionFailure() << "Bob did not join with both tiles";
    return ::testing::AssertionSuccess();
}

} // namespace sharingroad
