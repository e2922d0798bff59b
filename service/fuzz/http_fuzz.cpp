// Raw bytes off a connection, read the way a session reads them: Beast's
// parser with the service's header limit, the route's body limit applied once
// the header is in, the query and headers turned into a Request, then the
// admission check and the handler on a real (temporary) SQLite store. A
// refusal is fine; a crash or an "internal" 500 is a finding.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

#include "api/api.hpp"
#include "auth/crypto.hpp"
#include "fuzz_world.hpp"
#include "server/request_reading.hpp"

using namespace lirra::sync;
using lirra::sync::fuzz::world;
namespace http = boost::beast::http;

namespace {

// Feeds the parser until it wants more than there is or is done.
void feed(http::request_parser<http::string_body>& parser, boost::asio::const_buffer& rest,
          boost::beast::error_code& ec) {
  while (!ec && rest.size() > 0 && !parser.is_done()) {
    const auto used = parser.put(rest, ec);
    if (ec == http::error::need_more) return;
    if (used == 0 && !parser.is_header_done()) return;
    rest += used;
    if (parser.is_header_done() && !parser.eager()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  parser.eager(false);
  boost::asio::const_buffer rest(data, size);
  boost::beast::error_code ec;
  feed(parser, rest, ec);
  if (ec || !parser.is_header_done()) return 0;

  auto& api = *world().api;
  const Request head = requestOfHeader(parser.get().base(), "192.0.2.1");
  const BodyRule rule = api.bodyRule(head.method, head.path);
  parser.body_limit(rule.limit ? rule.limit : 64 * 1024);
  if (auto refusal = api.admit(head)) {
    if (refusal->status >= 500) std::abort();
    return 0;
  }
  parser.eager(true);
  feed(parser, rest, ec);
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec || !parser.is_done()) return 0;
  Request req = requestOfHeader(parser.get().base(), "192.0.2.1");
  req.body = std::move(parser.get().body());
  const Response res = api.handle(req);
  if (res.status >= 500) std::abort();
  return 0;
}
