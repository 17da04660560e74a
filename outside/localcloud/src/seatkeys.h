#pragma once
// The seats of a running meeting: each attendee's board key and media key,
// made afresh for every authenticated lookup and held in the meeting's
// document under "seats" by customer, each media key with the device it was
// issued for, together with the RTC user ids that belong to each device.
// Nobody computes another's key from what it holds.

#include "wire/boardsignature.h"

#include <json/json.h>

#include <cstdint>
#include <optional>
#include <string>

namespace localcloud {

class CloudServer;

// What one lookup hands its caller.
struct SeatKeys {
    std::string board; // signs the board service's guest login
    std::string media; // the media socket's bearer
};

namespace seats {

constexpr int kKeysPerCustomer = kSeatKeysKept;
// RTC user ids an attendee may name for itself beside its devices' own.
constexpr int kNamesPerCustomer = 16;

// The RTC user id the client derives for one of its devices: lower-case hex
// MD5 of device id, device type and customer id, in that order.
std::string MeetingUserId(const std::string& deviceId, int deviceType, int64_t customer);

// Makes fresh keys for the customer in the meeting's document (the caller
// stores it); a device named binds the media key to that device's RTC user
// id. A customer removed from this run gets no keys (both empty).
SeatKeys Issue(Json::Value& meeting, int64_t customer, const std::string& deviceId, int deviceType);

// Whose media key this is: the customer and the RTC user id of the device
// it was issued for (empty when the lookup named none); customer 0 for none.
struct MediaSeat {
    int64_t customer = 0;
    std::string device;
};
MediaSeat MediaHolder(const Json::Value& meeting, const std::string& key);

// The customer whose board key signed `source` with `signature`, 0 for none.
int64_t BoardSigner(const Json::Value& meeting, const std::string& source, const std::string& signature);

// Whether the seat may enter under the RTC user id. An id of a device's form
// (32 hex digits) is only ever the id of the device the key was issued for;
// any other id is a name of the seat's own, or one nobody holds yet (which
// becomes the seat's: `changed` tells the caller to store the document). A
// name another seat holds, even another device of the same customer, is
// never given.
bool ClaimUserId(Json::Value& meeting, const MediaSeat& seat, const std::string& userId, bool& changed);

// Ends the customer's keys (a removal) for the rest of the run: its names
// stay its own, so nobody else takes them, and no lookup issues new keys.
void Revoke(Json::Value& meeting, int64_t customer);
bool Removed(const Json::Value& meeting, int64_t customer);

// A removal: the customer's keys of the meeting numbered `meetingNumber`
// end, and its open media seats and board and IM sessions of that meeting
// close. The one call the signalling side makes when it removes someone.
void End(CloudServer& cloud, const std::string& meetingNumber, int64_t customer);

// The board session of a board token while it holds: one of a meeting's
// board service lasts as long as its run and its attendee's seat (the run
// ended or the attendee removed, the token is dropped). A session of no
// meeting held here is returned as stored.
std::optional<Json::Value> BoardSession(CloudServer& cloud, const std::string& token);

// Whether a live board session (as BoardSession hands it) is one of that
// meeting's board service, held by one of its attendees.
bool SessionAttends(const Json::Value& session, const std::string& meetingNumber);

} // namespace seats
} // namespace localcloud
