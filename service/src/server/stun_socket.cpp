// The UDP socket that answers STUN Binding requests (--stun). One datagram
// in, at most one out; it keeps no state between packets.
#include <array>
#include <iostream>

#include "server/sessions.hpp"
#include "server/stun_socket.hpp"
#include "stun/stun.hpp"

namespace lirra::sync {

namespace {

// Each pending receive handler holds a shared pointer to the socket, so the object stays alive
// after startStun drops its own pointer, for as long as a receive is armed.
class StunSocket : public std::enable_shared_from_this<StunSocket> {
 public:
  StunSocket(net::io_context& ioc, const net::ip::udp::endpoint& at) : socket_(ioc, at) {}

  void run() { receive(); }

 private:
  void receive() {
    socket_.async_receive_from(net::buffer(buffer_), from_, [self = shared_from_this()](beast::error_code ec, size_t n) {
      // Only an aborted receive ends the loop; any other error is skipped and the next receive is
      // armed.
      if (ec == net::error::operation_aborted) return;
      if (!ec) self->answer(n);
      self->receive();
    });
  }

  // Runs before the next receive is armed, so from_ and buffer_ still hold this datagram.
  void answer(size_t n) {
    StunPeer peer;
    auto address = from_.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
      address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    if (address.is_v4()) {
      auto bytes = address.to_v4().to_bytes();
      std::copy(bytes.begin(), bytes.end(), peer.address.begin());
    } else {
      peer.v6 = true;
      auto bytes = address.to_v6().to_bytes();
      std::copy(bytes.begin(), bytes.end(), peer.address.begin());
    }
    peer.port = from_.port();
    auto reply = stunAnswer(buffer_.data(), n, peer);
    // An empty result means the datagram gets no answer.
    if (!reply) return;
    beast::error_code ec;
    socket_.send_to(net::buffer(*reply), from_, 0, ec);  // a lost answer is asked again by the client
  }

  net::ip::udp::socket socket_;
  net::ip::udp::endpoint from_;
  std::array<uint8_t, 1500> buffer_{};
};

}  // namespace

// Returns false on an unreadable address or a socket that cannot be opened or bound; runServer
// then exits with status 1.
bool startStun(net::io_context& ioc, const std::string& host, uint16_t port) {
  beast::error_code ec;
  auto address = net::ip::make_address(host, ec);
  if (ec) {
    std::cerr << "lirra-sync: bad STUN address " << host << "\n";
    return false;
  }
  try {
    auto socket = std::make_shared<StunSocket>(ioc, net::ip::udp::endpoint{address, port});
    socket->run();
  } catch (const std::exception& e) {
    std::cerr << "lirra-sync: cannot answer STUN on " << host << ":" << port << ": " << e.what() << "\n";
    return false;
  }
  std::cout << "lirra-sync answering STUN on udp://" << host << ":" << port << std::endl;
  return true;
}

}  // namespace lirra::sync
