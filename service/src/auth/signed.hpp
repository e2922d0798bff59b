#pragma once
#include <cstdint>
#include <string>

namespace lirra::sync {

// The one-line messages a device signs to prove itself:
// label | account id | device id | time (decimal milliseconds).
inline constexpr const char* kCreateLabel = "lirra/create/v1";
inline constexpr const char* kSessionLabel = "lirra/session/v1";
inline constexpr const char* kRecoverLabel = "lirra/recover/v1";

std::string signedLine(const std::string& label, const std::string& accountId, const std::string& deviceId,
                       int64_t time);

enum class SignedCheck { ok, badSignature, staleTime };

// Checks the signature (base64url, 64 bytes) with the signing key (base64url, 32
// bytes) over the exact line, and that `time` lies within `skewMs` of `now`.
SignedCheck checkSigned(const std::string& label, const std::string& accountId, const std::string& deviceId,
                        int64_t time, const std::string& sigB64, const std::string& signKeyB64, int64_t now,
                        int64_t skewMs);

}  // namespace lirra::sync
