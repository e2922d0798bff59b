#include <ctime>
#include <iostream>

#include "server/server.hpp"
#include "server/sessions.hpp"

namespace lirra::sync {

void logLine(const ServerCtx& srv, const std::string& remote, const std::string& method, const std::string& path,
             int status, size_t bytes, double ms) {
  if (srv.quiet) return;
  // One line per request: never bodies, tokens (the query is dropped) or keys.
  std::time_t t = std::time(nullptr);
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  std::cout << when << ' ' << remote << ' ' << method << ' ' << path << ' ' << status << ' ' << bytes << ' '
            << static_cast<long>(ms) << "ms\n"
            << std::flush;
}

namespace {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& ioc, tcp::endpoint ep, ServerCtx& srv) : ioc_(ioc), acceptor_(ioc), srv_(srv) {
    acceptor_.open(ep.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }
  tcp::endpoint local() const { return acceptor_.local_endpoint(); }
  void run() { doAccept(); }

 private:
  void doAccept() {
    acceptor_.async_accept(net::make_strand(ioc_), [self = shared_from_this()](beast::error_code ec, tcp::socket s) {
      if (!ec) {
        beast::error_code ignored;
        s.set_option(tcp::no_delay(true), ignored);
        std::make_shared<HttpSession>(std::move(s), self->srv_)->run();
      }
      self->doAccept();
    });
  }
  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  ServerCtx& srv_;
};

void scheduleSweep(net::steady_timer& timer, Api& api, int64_t everyMs) {
  timer.expires_after(std::chrono::milliseconds(everyMs));
  timer.async_wait([&timer, &api, everyMs](beast::error_code ec) {
    if (ec) return;
    api.sweep();
    scheduleSweep(timer, api, everyMs);
  });
}

}  // namespace

int runServer(const Config& config, Api& api, Fanout* fanout) {
  net::io_context ioc{1};
  ServerCtx srv{api, config.quiet};
  beast::error_code ec;
  auto address = net::ip::make_address(config.host, ec);
  if (ec) {
    std::cerr << "lirra-sync: bad listen address " << config.host << "\n";
    return 2;
  }
  std::shared_ptr<Listener> listener;
  try {
    listener = std::make_shared<Listener>(ioc, tcp::endpoint{address, config.port}, srv);
  } catch (const std::exception& e) {
    std::cerr << "lirra-sync: cannot listen on " << config.host << ":" << config.port << ": " << e.what() << "\n";
    return 1;
  }
  listener->run();
  net::steady_timer sweepTimer(ioc);
  api.sweep();
  scheduleSweep(sweepTimer, api, config.limits.sweepMs);
  net::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) { ioc.stop(); });
  auto local = listener->local();
  std::cout << "lirra-sync listening on http://" << local.address().to_string() << ":" << local.port()
            << " with data in " << config.dataDir << std::endl;
  if (fanout)
    fanout->start([&ioc](std::function<void()> task) { net::post(ioc, std::move(task)); },
                  [&api](const std::string& notice) { api.deliver(notice); }, [&api] { api.resyncSockets(); });
  ioc.run();
  if (fanout) fanout->stop();
  return 0;
}

}  // namespace lirra::sync
