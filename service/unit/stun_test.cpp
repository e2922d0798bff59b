/*
 * Tests stunAnswer against the RFC 5769 sample addresses for IPv4 and IPv6, on a request that
 * carries an attribute, and on a set of packets it must ignore. One helper builds each request
 * with a fixed cookie and transaction id, so the expected bytes are fixed too.
 */
#include <gtest/gtest.h>

#include "stun/stun.hpp"

using namespace lirra::sync;

namespace {

// A Binding request with the transaction id of RFC 5769's samples.
std::vector<uint8_t> request(uint16_t type = 0x0001, std::vector<uint8_t> attributes = {}) {
  std::vector<uint8_t> r = {static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(type), 0, 0, 0x21, 0x12, 0xa4, 0x42,
                            0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae};
  // Only the low byte of the length field is set, so the attribute list must stay under 256 bytes.
  r[3] = static_cast<uint8_t>(attributes.size());
  r.insert(r.end(), attributes.begin(), attributes.end());
  return r;
}

StunPeer v4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  StunPeer p;
  // Only the first four address bytes are set, and v6 stays false.
  p.address = {a, b, c, d};
  p.port = port;
  return p;
}

}  // namespace

TEST(Stun, AnswersBindingWithTheXorMappedAddressOfRfc5769) {
  auto req = request();
  auto answer = stunAnswer(req.data(), req.size(), v4(192, 0, 2, 1, 32853));
  ASSERT_TRUE(answer);
  std::vector<uint8_t> want = {0x01, 0x01, 0x00, 0x0c, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34,
                               0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae, 0x00, 0x20, 0x00, 0x08, 0x00, 0x01, 0xa1, 0x47,
                               0xe1, 0x12, 0xa6, 0x43};
  EXPECT_EQ(*answer, want);
}

TEST(Stun, AnswersAnIpv6PeerWithTheAddressXoredWithCookieAndTransaction) {
  auto req = request();
  StunPeer p;
  p.v6 = true;
  p.address = {0x20, 0x01, 0x0d, 0xb8, 0x12, 0x34, 0x56, 0x78, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  p.port = 32853;
  auto answer = stunAnswer(req.data(), req.size(), p);
  ASSERT_TRUE(answer);
  // The 20-byte header, a 4-byte attribute header, then 4 bytes of reserved byte, family and port
  // plus the 16 address bytes.
  ASSERT_EQ(answer->size(), 20u + 4 + 20);
  // Byte 25 is the family: it follows the 20 header bytes, the attribute type and length, and one
  // reserved byte.
  EXPECT_EQ((*answer)[25], 0x02);
  // RFC 5769's IPv6 sample: 2001:db8:1234:5678:11:2233:4455:6677 port 32853
  std::vector<uint8_t> xaddr(answer->begin() + 28, answer->end());
  std::vector<uint8_t> want = {0x01, 0x13, 0xa9, 0xfa, 0xa5, 0xd3, 0xf1, 0x79, 0xbc, 0x25, 0xf4, 0xb5, 0xbe, 0xd2, 0xb9, 0xd9};
  EXPECT_EQ(xaddr, want);
}

TEST(Stun, AnswersARequestThatCarriesAttributes) {
  auto req = request(0x0001, {0x80, 0x22, 0x00, 0x04, 't', 'e', 's', 't'});  // SOFTWARE
  // Attributes are only counted by the length check and never read, so an answer still comes.
  EXPECT_TRUE(stunAnswer(req.data(), req.size(), v4(127, 0, 0, 1, 5000)));
}

TEST(Stun, IgnoresEverythingThatIsNotABindingRequest) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  auto badCookie = request();
  badCookie[4] = 0;
  auto badLength = request();
  badLength[3] = 8;
  auto unaligned = request();
  unaligned.push_back(0);
  auto full = request();
  // 19 bytes, one short of a header.
  std::vector<uint8_t> truncated(full.begin(), full.begin() + 19);
  std::vector<Case> cases = {
      {"a Binding indication", request(0x0011)},
      {"a Binding success response", request(0x0101)},
      {"another method", request(0x0003)},
      {"a packet with the leading bits set", request(0xc001)},
      {"a wrong magic cookie", badCookie},
      {"a length that is not the packet's", badLength},
      {"a length that is not a multiple of four", unaligned},
      {"a short packet", truncated},
      {"nothing", {}},
  };
  for (const auto& c : cases) EXPECT_FALSE(stunAnswer(c.bytes.data(), c.bytes.size(), v4(127, 0, 0, 1, 1))) << c.what;
}
