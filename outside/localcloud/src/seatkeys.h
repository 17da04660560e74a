#pragma once
// The seats of a running meeting: each attendee's board key and media key,
// made afresh for every authenticated lookup and held in the meeting's
// document under "seats" by customer, together with the RTC user ids that
// belong to the attendee. Nobody computes another's key from what it holds.

#include "localcloud/boardsignature.h"

#include <json/json.h>

#include <cstdint>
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
// stores it); a device named adds its RTC user id to the customer's own.
SeatKeys Issue(Json::Value& meeting, int64_t customer, const std::string& deviceId, int deviceType);

// The customer whose media key this is, 0 for none.
int64_t MediaHolder(const Json::Value& meeting, const std::string& key);

// The customer whose board key signed `source` with `signature`, 0 for none.
int64_t BoardSigner(const Json::Value& meeting, const std::string& source, const std::string& signature);

// Whether the customer may enter under the RTC user id: one of its own, or
// one nobody holds yet (which becomes its own: `changed` tells the caller to
// store the document). An id another attendee holds is never given.
bool ClaimUserId(Json::Value& meeting, int64_t customer, const std::string& userId, bool& changed);

// Ends the customer's keys (a removal); its user ids stay its own, so
// nobody else takes its name.
void Revoke(Json::Value& meeting, int64_t customer);

// A removal: the customer's keys of the meeting numbered `meetingNumber`
// end, and its open media seats and board sessions of that meeting close.
void End(CloudServer& cloud, const std::string& meetingNumber, int64_t customer);

// Whether the board user has a board session of that meeting's board
// service as one of its attendees, whose seat no removal ended.
bool BoardUserAttends(CloudServer& cloud, const std::string& boardUser, const std::string& meetingNumber);

} // namespace seats
} // namespace localcloud
