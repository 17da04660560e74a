#pragma once
// Sign-up codes handed to the operator's delivery program (an SMS gateway,
// e-mail, a chat message): run without a shell, the phone and code in its
// environment only (another user's `ps` shows arguments, not that), for a
// bounded time.

#include <string>

namespace localcloud {

struct CloudListenOptions;

struct SmsDelivery {
    bool delivered = false;
    std::string why; // when not delivered: the exit, signal or time-out, and what the program said
};

// Runs `program` with LOCALCLOUD_SMS_PHONE and LOCALCLOUD_SMS_CODE set; it
// delivered the code when it exits 0 within `timeoutMs`, else it (and its
// process group) is killed.
SmsDelivery RunSmsProgram(const std::string& program, long long timeoutMs, const std::string& phone,
                          const std::string& code);

// Delivers the code as the cloud's options say: through their program,
// else into the cloud's log at warning level (an operator reads it there).
// False when the program failed; the reason is logged.
bool DeliverSmsCode(const CloudListenOptions& options, const std::string& phone, const std::string& code);

} // namespace localcloud
