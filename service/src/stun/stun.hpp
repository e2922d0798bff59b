#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lirra::sync {

// A STUN server that does one thing: tell a device the address and port its
// UDP packets come from (RFC 5389 Binding), so that the devices of a
// self-hosted service find a direct path without any third party.

struct StunPeer {
  bool v6 = false;
  std::array<uint8_t, 16> address{};  // the first 4 bytes for IPv4
  uint16_t port = 0;
};

// The Binding success response to a Binding request, with the sender's
// address as XOR-MAPPED-ADDRESS; nothing for anything else (other methods,
// indications, responses, packets that are not STUN).
std::optional<std::vector<uint8_t>> stunAnswer(const uint8_t* data, size_t size, const StunPeer& peer);

}  // namespace lirra::sync
