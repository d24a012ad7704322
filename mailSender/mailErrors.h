#pragma once
// The outcome codes of one queued e-mail: validation and set-up failures have
// the top bit set; a failed transfer is transferErrorBase plus libcurl's code.
#include <cstdint>

namespace mail {

inline constexpr int32_t mailSent = 0;
inline constexpr int32_t errInvalidSender = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t errNoRecipients = static_cast<int32_t>(0x80000002u);
inline constexpr int32_t errInvalidRecipient = static_cast<int32_t>(0x80000003u);
inline constexpr int32_t errInvalidServer = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t errCurlInternal = static_cast<int32_t>(0x80000005u);
// The component went away while the e-mail still waited in its queue.
inline constexpr int32_t errSenderStopped = static_cast<int32_t>(0x80000006u);
// The server refused one or more recipients (RCPT); the others, if any, got the e-mail.
inline constexpr int32_t errRecipientsRefused = static_cast<int32_t>(0x80000007u);
inline constexpr int32_t errorFlag = static_cast<int32_t>(0x80000000u);
inline constexpr int32_t transferErrorBase = 0x100000;

} // namespace mail
