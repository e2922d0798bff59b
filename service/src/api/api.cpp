/*
 * Turns a Request into a Response by matching it against the route table built in the constructor,
 * then checking session tokens and the per-account daily count, and running the handler in one
 * storage transaction. admit runs the cheap checks on a header alone, before any body is read, and
 * is the only place the per-address throttle is spent at the start of a request. handle goes
 * through run, commits, and calls back and runs the handler's queued after-actions only once
 * storage reports the commit durable. bodyRule gives a reader the body limit for an address, and
 * sweep clears expired storage rows, throttle state and link waits.
 */
#include "api/api.hpp"

#include <algorithm>

#include <iostream>

#include "api/addresses.hpp"
#include "api/answers.hpp"
#include "api/validate.hpp"
#include "auth/crypto.hpp"
#include "util/percent.hpp"

namespace lirra::sync {

// Parses on the first call and caches the result in parsed_, so handlers may call this repeatedly.
// Both a syntax error and a valid body that is not an object become a 400 bad-json.
const nlohmann::json& Ctx::body() {
  if (!parsed_) {
    try {
      parsed_ = nlohmann::json::parse(req.body);
    } catch (const nlohmann::json::parse_error&) {
      throw ApiError{400, "bad-json", "The request body is not valid JSON"};
    }
    if (!parsed_->is_object()) throw ApiError{400, "bad-json", "The request body must be a JSON object"};
  }
  return *parsed_;
}

// A streamed upload is handed out as is. Otherwise the in-memory body is wrapped once and kept in
// inMemory_, so the returned reference stays valid for the context's life.
const ByteSource& Ctx::upload() {
  if (req.upload) return *req.upload;
  if (!inMemory_) inMemory_.emplace(req.body);
  return *inMemory_;
}

std::string hashToken(const std::string& token) { return sha256Hex(token); }

// An empty token is refused without a lookup. A row with a non-empty dead field, or one whose
// expiry is at or before now, gets the same 401 as an unknown token, so the answer does not say
// which case applied.
TokenOwner authenticate(Tx& tx, const std::string& token, int64_t now) {
  auto row = token.empty() ? std::nullopt : tx.token(hashToken(token));
  if (!row || !row->dead.empty() || row->expires <= now)
    throw ApiError{401, "no-session", "No valid session. Sign in again."};
  return {row->account, row->device};
}

nlohmann::json issueToken(Tx& tx, const std::string& account, const std::string& device, int64_t now,
                          const Limits& limits) {
  // 32 random bytes; only their hash is kept, so a copy of the database opens no session.
  auto token = randomToken(32);
  // The expiry is now plus limits.tokenMs, and the empty fourth field is what authenticate takes
  // as a live token.
  TokenRow row{account, device, now + limits.tokenMs, ""};
  tx.insertToken(hashToken(token), row);
  return {{"token", token}, {"expires", row.expires}};
}

namespace {

// 1 << 20 bytes (1 MiB): the body limit for every route that may carry a body and sets none of its
// own.
constexpr uint64_t kJsonBody = 1 << 20;

// These names key the throttle's counters, so each bucket needs its own. none has no name, because
// refuseFromAddress returns before looking one up.
const char* bucketName(AddressBucket b) {
  switch (b) {
    case AddressBucket::accounts: return "accounts";
    case AddressBucket::recoveries: return "recoveries";
    case AddressBucket::links: return "links";
    case AddressBucket::linkWaits: return "link-waits";
    case AddressBucket::failedSessions: return "failed-sessions";
    case AddressBucket::packReads: return "pack-reads";
    case AddressBucket::none: break;
  }
  return "";
}

}  // namespace

// Routes are tried in the order they are pushed here, so an earlier pattern wins over a later one
// that fits the same segments.
Api::Api(Storage& storage, const Limits& limits, Hub& hub, Clock clock, std::unique_ptr<Throttle> throttle)
    : storage_(storage),
      limits_(limits),
      hub_(hub),
      clock_(std::move(clock)),
      throttle_(throttle ? std::move(throttle) : memoryThrottle()) {
  routes_.push_back({"GET", {"health"}, false, {}, [](Ctx&) { return Response::json({{"ok", true}}); }});
  routes_.push_back({"GET", {"info"}, false, {}, [this](Ctx&) { return Response::json(describeService(info_)); }});
  addAccountRoutes(routes_, limits_);
  addDeviceRoutes(routes_, limits_);
  addKeyRoutes(routes_, limits_);
  addLinkRoutes(routes_, limits_);
  addLogRoutes(routes_, limits_);
  addFileRoutes(routes_, limits_);
  addPackRoutes(routes_, limits_);
  addDropRoutes(routes_, limits_);
  // Only a zero limit is raised, so a route's own limit is kept. GET and DELETE routes keep zero.
  for (auto& r : routes_)
    if (r.body.limit == 0 && r.method != "GET" && r.method != "DELETE") r.body.limit = kJsonBody;
}

// Each pattern segment must equal the request's segment, except "*", which takes any value into
// params. pathKnown becomes true as soon as any pattern fits, whatever its method, which lets
// callers tell 405 from 404. For example, PUT /v1/health fits the GET health pattern, so pathKnown
// is true and the result is null.
const Route* Api::match(const std::string& method, const std::vector<std::string>& segs,
                        std::vector<std::string>& params, bool& pathKnown) const {
  pathKnown = false;
  for (const auto& r : routes_) {
    if (r.pattern.size() != segs.size()) continue;
    std::vector<std::string> p;
    bool ok = true;
    for (size_t i = 0; i < segs.size() && ok; ++i) {
      if (r.pattern[i] == "*")
        p.push_back(segs[i]);
      else
        ok = r.pattern[i] == segs[i];
    }
    if (!ok) continue;
    pathKnown = true;
    if (r.method != method) continue;
    params = std::move(p);
    return &r;
  }
  return nullptr;
}

// Any address outside /v1, or one that no route matches for this method, gets the default
// BodyRule.
BodyRule Api::bodyRule(const std::string& method, const std::string& path) const {
  try {
    auto segs = splitPath(path);
    if (segs.empty() || segs[0] != "v1") return {};
    segs.erase(segs.begin());
    std::vector<std::string> params;
    bool known = false;
    if (auto* r = match(method, segs, params, known)) return r->body;
  } catch (const ApiError&) {
  }
  return {};
}

int64_t Api::perMinute(AddressBucket b) const {
  switch (b) {
    case AddressBucket::accounts: return limits_.addressAccountsPerMinute;
    case AddressBucket::recoveries: return limits_.addressRecoveriesPerMinute;
    case AddressBucket::links: return limits_.addressLinksPerMinute;
    case AddressBucket::linkWaits: return limits_.addressLinkWaitsPerMinute;
    case AddressBucket::failedSessions: return limits_.addressFailedSessionsPerMinute;
    case AddressBucket::packReads: return limits_.addressPackReadsPerMinute;
    case AddressBucket::none: break;
  }
  return 0;
}

std::optional<Response> Api::refuseFromAddress(AddressBucket bucket, const Request& req) {
  if (bucket == AddressBucket::none) return std::nullopt;
  int64_t now = clock_(), rate = perMinute(bucket);
  const char* kind = bucketName(bucket);
  // A nonzero answer is the milliseconds until this address may make another request of this
  // bucket's kind; tooMany rounds it up to whole seconds for Retry-After.
  if (int64_t wait = throttle_->waitMs(kind, req.remote, rate, now))
    return tooMany(wait, "Too many requests of this kind from your address. Try again in a little while.");
  // Failed sign-ins are paid for when they fail (handle); the rest when they start.
  if (bucket != AddressBucket::failedSessions) throttle_->spend(kind, req.remote, rate, now);
  return std::nullopt;
}

// Works from the header alone. OPTIONS passes through for run to answer, then come routing, the
// address throttle and, for authenticated routes, a token check in a single read. A null result
// means admitted; every refusal is shaped exactly as handle would answer it.
std::optional<Response> Api::admit(const Request& req) {
  try {
    if (req.method == "OPTIONS") return std::nullopt;
    // The share page is public like the pack downloads it makes, and counted with them.
    if (SharePage::isPagePath(req.path)) return refuseFromAddress(AddressBucket::packReads, req);
    auto segs = apiSegments(req.path);
    std::vector<std::string> params;
    bool known = false;
    const Route* route = match(req.method, segs, params, known);
    if (!route) {
      if (known) throw ApiError{405, "bad-method", "That method is not allowed here"};
      throw ApiError{404, "not-found", "No such address"};
    }
    if (auto refusal = refuseFromAddress(route->bucket, req)) return refusal;
    if (route->auth) {
      auto tx = storage_.beginSingleRead();
      // The result is discarded: only the throw matters, turning a missing, dead or expired token
      // into a 401 before the body is read.
      authenticate(*tx, bearer(req), clock_());
    }
  } catch (const ApiError& e) {
    auto res = Response::error(e.status, e.code, e.message);
    for (auto& h : e.headers) res.headers.push_back(h);
    return res;
  } catch (const StorageError& e) {
    return storageFailure(e);
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
    return Response::error(500, "internal", "The service failed. Try again.");
  }
  return std::nullopt;
}

// Days are the clock's milliseconds divided by 86400000. With accountDaily at 1000, the 800th
// request sets low (800 × 5 ≥ 1000 × 4), and the 1001st is refused with Retry-After set to the
// seconds left until the next day boundary, rounded up.
void Api::countRequest(const std::string& account, bool& low) {
  int64_t now = clock_();
  int64_t day = now / 86400000;
  int64_t count = throttle_->countRequest(account, day);
  // The header warns clients early so they can slow down before being refused.
  if (count * 5 >= limits_.accountDaily * 4) low = true;
  if (count > limits_.accountDaily) {
    int64_t retry = ((day + 1) * 86400000 - now + 999) / 1000;
    throw ApiError{429, "busy", "This account reached its daily limit. Try again later.",
                   {{"Retry-After", std::to_string(retry)}}};
  }
}

// A write may not take an account past its quota; one that stores less than
// before (a deletion, a smaller version) always goes through, so an account that
// is over (say, after the quota was lowered) can still clean up.
void Api::holdToQuota(Tx& tx, const std::string& account, const StoredUsage& before) const {
  // Example: with a quota of 100 bytes, a write taking usage from 120 to 110 passes because it
  // shrinks; one going from 120 to 125 is refused.
  auto after = tx.stored(account);
  bool overBytes = after.bytes > limits_.accountBytes && after.bytes > before.bytes;
  bool overObjects = after.objects > limits_.accountObjects && after.objects > before.objects;
  if (overBytes || overObjects)
    throw ApiError{413, "quota",
                   "This account is out of storage space on the sync server. Remove some items, files or links "
                   "and try again."};
}

// run executes and commits before this returns, but done is called only from the whenDurable
// callback. If the flush fails, done gets a 503 in place of res and the after-actions never run.
void Api::handle(const Request& req, std::function<void(Response)> done) {
  std::vector<std::function<void()>> after;
  Response res = run(req, after);
  // Nothing is told before the disk has it: neither the client (a push acknowledged,
  // a pull showing a record) nor the other devices (notices). Requests that came in
  // meanwhile share the flush.
  storage_.whenDurable([after = std::move(after), res = std::move(res), done = std::move(done)](bool durable) mutable {
    if (!durable) return done(storageFailure(StorageError("the commit could not be flushed to the disk", true)));
    for (auto& f : after) f();
    done(std::move(res));
  });
}

Response Api::handle(const Request& req) {
  Response out;
  // The answer comes back through the callback into a local, which is returned as it stands once
  // handle returns.
  handle(req, [&out](Response res) { out = std::move(res); });
  return out;
}

Response Api::run(const Request& req, std::vector<std::function<void()>>& after) {
  bool low = false;
  AddressBucket bucket = AddressBucket::none;
  Response res;
  // The share page is answered before any routing, transaction or account count.
  if (SharePage::isPagePath(req.path)) return sharePage_.answer(req.method, req.path);
  try {
    auto segs = apiSegments(req.path);
    std::vector<std::string> params;
    bool known = false;
    if (req.method == "OPTIONS") {
      // A browser's preflight: the web app runs on its own origin and sends a bearer
      // token, never cookies, so any origin may call (the token is the credential).
      match("GET", segs, params, known);
      if (!known) throw ApiError{404, "not-found", "No such address"};
      Response pre;
      pre.status = 204;
      pre.contentType.clear();
      pre.headers = {{"Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS"},
                     {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                     {"Access-Control-Max-Age", "86400"}};
      return pre;
    }
    const Route* route = match(req.method, segs, params, known);
    if (!route) {
      if (known) throw ApiError{405, "bad-method", "That method is not allowed here"};
      throw ApiError{404, "not-found", "No such address"};
    }
    // Only GET opens a read transaction; every other method, DELETE included, opens a write
    // transaction.
    bool write = req.method != "GET";
    auto tx = storage_.begin(write);
    Ctx ctx(req, *tx, limits_, hub_, clock_());
    ctx.params = std::move(params);
    // Routes without auth call this themselves once they know the account, as openSession and
    // recover do.
    ctx.countRequest = [this, &low](const std::string& account) { countRequest(account, low); };
    ctx.throttle = throttle_.get();
    bucket = route->bucket;
    if (route->auth) {
      auto owner = authenticate(*tx, bearer(req), ctx.now);
      ctx.account = owner.account;
      ctx.device = owner.device;
      countRequest(ctx.account, low);
    }
    std::optional<StoredUsage> before;
    // Usage is read beforehand only for routes that store and have a signed-in account, so
    // unauthenticated routes are never held to the quota here.
    if (route->stores && !ctx.account.empty()) before = tx->stored(ctx.account);
    res = route->handler(ctx);
    // Refused after the fact: the rollback undoes the write, and what a write adds
    // (new versions replacing old ones) is only known once it is done.
    if (before && res.status < 300) holdToQuota(*tx, ctx.account, *before);
    // Any throw before this point skips the commit, and after is taken from ctx only once the
    // commit has returned, so a failed request keeps neither its writes nor its after-actions.
    tx->commit();
    after = std::move(ctx.after);
  } catch (const ApiError& e) {
    res = Response::error(e.status, e.code, e.message);
    for (auto& h : e.headers) res.headers.push_back(h);
  } catch (const StorageError& e) {
    res = storageFailure(e);
  } catch (const nlohmann::json::exception& e) {
    res = Response::error(400, "bad-request", std::string("Unreadable request: ") + e.what());
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << std::endl;
    res = Response::error(500, "internal", "The service failed. Try again.");
  }
  // Added to error answers too, including the 429 from countRequest once the count is past the
  // limit.
  if (low) res.headers.push_back({"Lirra-Capacity", "low"});
  // A failed sign-in is charged only on 401, 403 or 404, so a successful session or a 400 for a
  // malformed body costs the address nothing.
  if (bucket == AddressBucket::failedSessions && (res.status == 401 || res.status == 403 || res.status == 404)) {
    try {
      throttle_->spend(bucketName(bucket), req.remote, perMinute(bucket), clock_());
    } catch (const std::exception& e) {
      std::cerr << "limits: " << e.what() << std::endl;  // the answer stands; the next failure counts
    }
  }
  return res;
}

void Api::sweep() {
  try {
    int64_t now = clock_();
    auto tx = storage_.begin(true);
    // Each cutoff is now minus an age. With clockSkewMs at 300000, the fourth is now minus 660000
    // ms.
    tx->sweep(now, now - limits_.tombstoneMs, now - limits_.uploadMs, now - 2 * limits_.clockSkewMs - 60000,
              now - limits_.linkMs);
    tx->commit();
    // A waiting device whose code ran out hears it, then falls back to polling (410).
    for (auto it = waiterExpiry_.begin(); it != waiterExpiry_.end();) {
      if (it->second <= now) {
        hub_.closeWaiters(it->first, R"({"state":"expired"})");
        it = waiterExpiry_.erase(it);
      } else {
        ++it;
      }
    }
    throttle_->sweep(now);
  } catch (const std::exception& e) {
    std::cerr << "sweep failed: " << e.what() << std::endl;
  }
}

}  // namespace lirra::sync
