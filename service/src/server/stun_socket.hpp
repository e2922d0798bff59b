#pragma once
#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>

namespace lirra::sync {

// Answers STUN Binding requests on this UDP address on the I/O thread until
// the context stops. False (with a message on standard error) when the
// address cannot be used.
bool startStun(boost::asio::io_context& ioc, const std::string& host, uint16_t port);

}  // namespace lirra::sync
