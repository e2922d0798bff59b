/*
 * Builds the line a device signs and checks a signature over it, then the signed time against the
 * clock.
 */
#include "auth/signed.hpp"

#include "auth/crypto.hpp"

namespace lirra::sync {

std::string signedLine(const std::string& label, const std::string& accountId, const std::string& deviceId,
                       int64_t time) {
  // The time is written in plain decimal: label "L", ids "A" and "D" and time 12345 give
  // "L|A|D|12345".
  return label + "|" + accountId + "|" + deviceId + "|" + std::to_string(time);
}

SignedCheck checkSigned(const std::string& label, const std::string& accountId, const std::string& deviceId,
                        int64_t time, const std::string& sigB64, const std::string& signKeyB64, int64_t now,
                        int64_t skewMs) {
  auto sig = base64urlDecode(sigB64);
  auto key = base64urlDecode(signKeyB64);
  // Text that is not base64url is reported like a wrong signature.
  if (!sig || !key) return SignedCheck::badSignature;
  if (!verifyEd25519(*sig, signedLine(label, accountId, deviceId, time), *key)) return SignedCheck::badSignature;
  // Checked after the signature so that a forged request learns nothing about our clock.
  int64_t diff = time > now ? time - now : now - time;
  if (diff > skewMs) return SignedCheck::staleTime;
  return SignedCheck::ok;
}

}  // namespace lirra::sync
