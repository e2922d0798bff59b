/*
 * Checks that a datagram is a well-formed STUN Binding request and builds the success response
 * that reports the sender's address back to it. The request's cookie and transaction id are
 * echoed, and the peer's port and address go out in one XOR-MAPPED-ADDRESS attribute, masked with
 * those same bytes.
 */
#include "stun/stun.hpp"

namespace lirra::sync {
namespace {

constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr size_t kHeader = 20;

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

}  // namespace

std::optional<std::vector<uint8_t>> stunAnswer(const uint8_t* data, size_t size, const StunPeer& peer) {
  // Anything shorter than the fixed 20-byte header, or not a whole number of 4-byte words, is not
  // STUN.
  if (size < kHeader || size % 4 != 0) return std::nullopt;
  uint16_t type = read16(data);
  if (type != kBindingRequest) return std::nullopt;  // also rules out the two leading bits
  // The length field must count exactly the bytes after the header.
  if (read16(data + 2) != size - kHeader) return std::nullopt;
  if (read32(data + 4) != kMagicCookie) return std::nullopt;
  const uint8_t* transaction = data + 8;

  // The cookie followed by the transaction id is what the address is xor'ed with.
  std::array<uint8_t, 16> mask{};
  for (int i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(kMagicCookie >> (24 - 8 * i));
  for (int i = 0; i < 12; ++i) mask[4 + i] = transaction[i];

  const size_t addressBytes = peer.v6 ? 16 : 4;
  std::vector<uint8_t> out;
  out.reserve(kHeader + 4 + 4 + addressBytes);
  put16(out, kBindingSuccess);
  put16(out, static_cast<uint16_t>(4 + 4 + addressBytes));
  out.insert(out.end(), data + 4, data + kHeader);  // cookie and transaction id, as asked
  put16(out, kXorMappedAddress);
  put16(out, static_cast<uint16_t>(4 + addressBytes));
  out.push_back(0);
  out.push_back(peer.v6 ? 0x02 : 0x01);
  // The port is masked with the cookie's top 16 bits: 32853 (0x8055) ^ 0x2112 gives 0xA147.
  put16(out, static_cast<uint16_t>(peer.port ^ (kMagicCookie >> 16)));
  // An IPv4 address uses only the first four mask bytes, which are the cookie.
  for (size_t i = 0; i < addressBytes; ++i) out.push_back(peer.address[i] ^ mask[i]);
  return out;
}

}  // namespace lirra::sync
