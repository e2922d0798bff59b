#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/http_types.hpp"
#include "api/hub.hpp"
#include "api/share_page.hpp"
#include "api/throttle.hpp"
#include "config/config.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {

using Clock = std::function<int64_t()>;  // milliseconds since the Unix epoch

// Everything a handler gets for one request.
struct Ctx {
  Ctx(const Request& r, Tx& t, const Limits& l, Hub& h, int64_t n) : req(r), tx(t), limits(l), hub(h), now(n) {}
  const Request& req;
  Tx& tx;
  const Limits& limits;
  Hub& hub;
  int64_t now;
  std::vector<std::string> params;  // the path's variable segments, decoded
  std::string account, device;      // set for authenticated requests
  // Effects that must wait until the transaction has committed (socket notices).
  std::vector<std::function<void()>> after;
  std::function<void(const std::string&)> countRequest;  // daily allowance of an account
  Throttle* throttle = nullptr;                          // pauses after failures (recovery)

  const nlohmann::json& body();  // parsed JSON object, or ApiError 400
  // The raw body, wherever it was kept (in memory, or spooled when large).
  const ByteSource& upload();

 private:
  std::optional<nlohmann::json> parsed_;
  std::optional<StringSource> inMemory_;
};

using Handler = std::function<Response(Ctx&)>;


// Requests that anyone can make without an account are limited per client address.
enum class AddressBucket { none, accounts, recoveries, links, linkWaits, failedSessions, packReads };

struct Route {
  std::string method;
  std::vector<std::string> pattern;  // segments after /v1; "*" is a variable
  bool auth = false;
  BodyRule body;
  Handler handler;
  AddressBucket bucket = AddressBucket::none;
  bool stores = false;  // adds to what the account stores: held to its quota
};

// Outcome of opening a WebSocket, decided before the upgrade is accepted.
struct SocketOpen {
  enum Kind { refuse, greetAndClose, accept } kind = refuse;
  Response refusal;       // for refuse
  std::string greeting;   // for greetAndClose
  std::string account, device, session;
  bool isLive = false;    // a live socket (else a link waiter)
  int64_t expires = 0;    // link waiters: the code's deadline; live sockets: the token's
};

// What GET /v1/info tells devices about this service: where its share page is
// and the STUN address of direct file transfers, when it has them.
struct ServiceInfo {
  std::string shareUrl;       // empty: beside the API, at /p
  std::string stunHost;       // empty with a port: the host devices reach the service at
  uint16_t stunPort = 0;      // 0: no STUN
};
ServiceInfo serviceInfoFrom(const Config& config);
nlohmann::json describeService(const ServiceInfo& info);

class Api {
 public:
  // `throttle` keeps the per-address and per-account limits (in memory when none is given).
  Api(Storage& storage, const Limits& limits, Hub& hub, Clock clock, std::unique_ptr<Throttle> throttle = nullptr);

  BodyRule bodyRule(const std::string& method, const std::string& path) const;
  // Decides on the header alone, before a byte of the body is read: the address is
  // known, the per-address limits allow it and a bearer token is valid. Answers the
  // refusal, or nothing to go on. The token is checked again by handle().
  std::optional<Response> admit(const Request& req);
  // Answers through `done` once what the request committed (and every commit it
  // could have seen) is on the disk: on the I/O thread, later, while storage
  // flushes on a thread of its own (startFlushing), else before handle returns.
  void handle(const Request& req, std::function<void(Response)> done);
  // The same, answered at once: only while storage flushes inline (tests, fuzzing).
  Response handle(const Request& req);
  void startFlushing(GroupFlush::Post post) { storage_.startFlushing(std::move(post)); }
  void stopFlushing() { storage_.stopFlushing(); }
  // GET /v1/live?token=… and GET /v1/link/{session}/wait as WebSockets.
  SocketOpen openSocket(const Request& req);
  void onSocketOpened(const SocketOpen& open, std::shared_ptr<LiveConn> conn);
  // The upgrade that openSocket allowed failed before the socket opened.
  void onSocketAbandoned(const SocketOpen& open);
  void onSocketMessage(LiveConn* conn, const std::string& text);
  void onSocketClosed(LiveConn* conn);
  void sweep();
  // After notices from other instances may have been missed: every live socket
  // here hears its account's newest seq, so its device pulls what it lacks.
  void resyncSockets();
  void deliver(const std::string& notice) { hub_.deliver(notice); }  // from another instance
  void dropSockets() { hub_.dropAll(); }  // at shutdown, before the I/O context goes
  int64_t now() const { return clock_(); }
  // Where browsers reach the API, for the share page behind a proxy (--public-url).
  void setPublicUrl(const std::string& url) { sharePage_ = SharePage(url); }
  void setInfo(ServiceInfo info) { info_ = std::move(info); }

 private:
  // One request in its transaction; the effects that wait for the commit go to `after`.
  Response run(const Request& req, std::vector<std::function<void()>>& after);
  void countRequest(const std::string& account, bool& low);
  void holdToQuota(Tx& tx, const std::string& account, const StoredUsage& before) const;
  int64_t perMinute(AddressBucket b) const;
  std::optional<Response> refuseFromAddress(AddressBucket bucket, const Request& req);
  const Route* match(const std::string& method, const std::vector<std::string>& segs, std::vector<std::string>& params,
                     bool& pathKnown) const;

  Storage& storage_;
  Limits limits_;
  Hub& hub_;
  Clock clock_;
  std::vector<Route> routes_;
  std::unique_ptr<Throttle> throttle_;
  SharePage sharePage_;
  ServiceInfo info_;

  struct SocketInfo {
    std::string account, device;
  };
  std::map<LiveConn*, SocketInfo> sockets_;
  // Live sockets allowed but still finishing their upgrade, by account and by
  // account|device: counted against the caps, so sockets opened all at once cannot
  // slip past them while none is registered yet.
  std::map<std::string, size_t> opening_;
  void countOpening(const SocketOpen& open, int delta);
  std::map<std::string, int64_t> waiterExpiry_;  // link session -> deadline
};

// Route tables of each resource (api/*.cpp).
void addAccountRoutes(std::vector<Route>& r, const Limits& l);
void addDeviceRoutes(std::vector<Route>& r, const Limits& l);
void addKeyRoutes(std::vector<Route>& r, const Limits& l);
void addLinkRoutes(std::vector<Route>& r, const Limits& l);
void addLogRoutes(std::vector<Route>& r, const Limits& l);
void addFileRoutes(std::vector<Route>& r, const Limits& l);
void addPackRoutes(std::vector<Route>& r, const Limits& l);
void addDropRoutes(std::vector<Route>& r, const Limits& l);

// Authentication of a bearer token; ApiError 401 no-session when it fails.
struct TokenOwner {
  std::string account, device;
};
TokenOwner authenticate(Tx& tx, const std::string& token, int64_t now);
std::string hashToken(const std::string& token);
nlohmann::json issueToken(Tx& tx, const std::string& account, const std::string& device, int64_t now,
                          const Limits& limits);

}  // namespace lirra::sync
