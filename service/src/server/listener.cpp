#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <iostream>
#include <malloc.h>

#include "server/server.hpp"
#include "server/sessions.hpp"
#include "server/stun_socket.hpp"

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
  Listener(net::io_context& ioc, tcp::endpoint ep, ServerCtx& srv)
      : ioc_(ioc), acceptor_(ioc), pause_(ioc), srv_(srv) {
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
      if (ec == net::error::no_descriptors || ec.value() == ENFILE || ec == net::error::no_buffer_space ||
          ec == net::error::no_memory) {
        // Out of descriptors: accepting again at once would fail again at once and
        // spin a core. Wait a moment; connections that end meanwhile make room.
        self->pause_.expires_after(std::chrono::milliseconds(100));
        return self->pause_.async_wait([self](beast::error_code) { self->doAccept(); });
      }
      if (!ec) self->admit(std::move(s));
      self->doAccept();
    });
  }

  void admit(tcp::socket s) {
    beast::error_code ec;
    auto ep = s.remote_endpoint(ec);
    if (ec) return;
    auto address = ep.address().to_string();
    if (!ConnectionSlot::fits(srv_.budgets, address)) {
      // Full: say so in one small answer the new socket surely has room for, and hang up.
      http::response<http::string_body> full(http::status::service_unavailable, 11);
      full.set(http::field::server, "lirra-sync");
      full.set(http::field::content_type, "application/json");
      full.set(http::field::retry_after, "5");
      full.body() = R"({"error":"busy","message":"Too many connections. Try again in a moment."})";
      full.keep_alive(false);
      full.prepare_payload();
      http::write(s, full, ec);
      s.shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
    s.set_option(tcp::no_delay(true), ec);
    std::make_shared<HttpSession>(std::move(s), srv_, ConnectionSlot(srv_.budgets, address))->run();
  }

  net::io_context& ioc_;
  tcp::acceptor acceptor_;
  net::steady_timer pause_;
  ServerCtx& srv_;
};

// Each connection is a descriptor: take all the system allows, and keep the
// connection cap below it with room for the database and the listener.
int64_t raiseDescriptorLimit() {
  rlimit rl{};
  if (getrlimit(RLIMIT_NOFILE, &rl) != 0) return 1024;
  if (rl.rlim_cur < rl.rlim_max) {
    rlimit raised = rl;
    raised.rlim_cur = rl.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
  }
  return rl.rlim_cur == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(rl.rlim_cur);
}

// Bodies and answers of megabytes come and go; once a wave of them is over the
// freed memory goes back to the system instead of staying with the process.
void scheduleTrim(net::steady_timer& timer, Budgets& budgets) {
  timer.expires_after(std::chrono::seconds(1));
  timer.async_wait([&timer, &budgets](beast::error_code ec) {
    if (ec) return;
    if (budgets.released >= (16u << 20) && budgets.bodyBytes + budgets.sendBytes < (16u << 20)) {
      malloc_trim(0);
      budgets.released = 0;
    }
    scheduleTrim(timer, budgets);
  });
}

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
  // Declared before the I/O context, so that the sessions its pending work
  // still owns can give back their budgets while it is destroyed.
  ServerCtx srv{api, config.limits, config.quiet, {}};
  net::io_context ioc{1};
  const auto& l = config.limits;
  int64_t descriptors = raiseDescriptorLimit();
  srv.budgets.maxConnections = std::max<int64_t>(1, std::min(l.maxConnections, descriptors - 64));
  srv.budgets.addressConnections = l.addressConnections;
  srv.budgets.bodyBudget = static_cast<uint64_t>(l.bodyBudget);
  srv.budgets.sendBudget = static_cast<uint64_t>(l.sendBudget);
  srv.budgets.spoolBudget = static_cast<uint64_t>(l.spoolBudget);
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
  if (config.stunPort != 0 && !startStun(ioc, config.stunHost, config.stunPort)) return 1;
  net::steady_timer sweepTimer(ioc);
  api.sweep();
  scheduleSweep(sweepTimer, api, config.limits.sweepMs);
  net::steady_timer trimTimer(ioc);
  scheduleTrim(trimTimer, srv.budgets);
  net::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) { ioc.stop(); });
  auto local = listener->local();
  std::cout << "lirra-sync listening on http://" << local.address().to_string() << ":" << local.port()
            << " with data in " << config.dataDir << std::endl;
  if (fanout)
    fanout->start([&ioc](std::function<void()> task) { net::post(ioc, std::move(task)); },
                  [&api](const std::string& notice) { api.deliver(notice); }, [&api] { api.resyncSockets(); });
  // Commits are flushed to the disk off this thread; the answers that wait for a
  // flush come back to it.
  api.startFlushing([&ioc](std::function<void()> task) { net::post(ioc, std::move(task)); });
  ioc.run();
  api.stopFlushing();
  if (fanout) fanout->stop();
  api.dropSockets();
  return 0;
}

}  // namespace lirra::sync
