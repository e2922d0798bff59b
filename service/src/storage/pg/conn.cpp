#include "storage/pg/conn.hpp"

#include <arpa/inet.h>

#include <cstring>

#include "storage/storage.hpp"

namespace lirra::sync::pg {

Params& Params::add(const char* p, size_t n, int format) {
  values_.push_back(p);
  lengths_.push_back(static_cast<int>(n));
  formats_.push_back(format);
  return *this;
}

Params& Params::literal(std::string v) {
  owned_.push_back(std::move(v));
  return add(owned_.back().c_str(), owned_.back().size(), 0);
}

namespace {
// The header before the elements: dimensions, a NULL flag, the element type, then
// the one dimension's length and lower bound.
constexpr size_t kHeader = 20;
}  // namespace

BinaryArray::BinaryArray(Of type) : type_(type), data_(kHeader, '\0') {}

void BinaryArray::put32(uint32_t v) {
  v = htonl(v);
  data_.append(reinterpret_cast<const char*>(&v), 4);
}

void BinaryArray::add(std::string_view text) {
  put32(static_cast<uint32_t>(text.size()));
  data_.append(text);
  ++count_;
}

void BinaryArray::add(int64_t v) {
  if (type_ == Of::int2) {
    put32(2);
    uint16_t n = htons(static_cast<uint16_t>(v));
    data_.append(reinterpret_cast<const char*>(&n), 2);
  } else {
    put32(8);
    put32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    put32(static_cast<uint32_t>(static_cast<uint64_t>(v)));
  }
  ++count_;
}

void BinaryArray::addNull() {
  put32(0xFFFFFFFFu);  // a length of -1
  nulls_ = true;
  ++count_;
}

const std::string& BinaryArray::data() {
  const uint32_t header[5] = {htonl(1), htonl(nulls_ ? 1 : 0), htonl(static_cast<uint32_t>(type_)), htonl(count_),
                              htonl(1)};
  std::memcpy(data_.data(), header, kHeader);
  return data_;
}

int64_t Result::num(int row, int col) const {
  const char* p = PQgetvalue(r_, row, col);
  switch (PQgetlength(r_, row, col)) {
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<int16_t>(ntohs(v));
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return static_cast<int32_t>(ntohl(v));
    }
    case 8: {
      uint32_t hi, lo;
      std::memcpy(&hi, p, 4);
      std::memcpy(&lo, p + 4, 4);
      return static_cast<int64_t>((static_cast<uint64_t>(ntohl(hi)) << 32) | ntohl(lo));
    }
    default:
      return 0;  // NULL
  }
}

int64_t Result::affected() const {
  const char* n = PQcmdTuples(r_);
  return n && *n ? std::stoll(n) : 0;
}

Conn::Conn(std::string url) : url_(std::move(url)) {
  c_ = PQconnectdb(url_.c_str());
  if (PQstatus(c_) != CONNECTION_OK) {
    std::string msg = PQerrorMessage(c_);
    PQfinish(c_);
    c_ = nullptr;
    while (!msg.empty() && msg.back() == '\n') msg.pop_back();
    throw StorageError("cannot connect to the database: " + msg);
  }
  exec("SET client_min_messages = warning");
}

Conn::~Conn() {
  if (c_) PQfinish(c_);
}

bool Conn::ensure() {
  if (PQstatus(c_) == CONNECTION_OK && PQtransactionStatus(c_) != PQTRANS_UNKNOWN) return true;
  prepared_.clear();
  PQreset(c_);
  if (PQstatus(c_) != CONNECTION_OK) return false;
  PQclear(PQexec(c_, "SET client_min_messages = warning"));
  return true;
}

void Conn::fail(const char* what, PGresult* r) {
  std::string msg = r ? PQresultErrorMessage(r) : PQerrorMessage(c_);
  PQclear(r);
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  // A lost connection is the machine's fault, not the request's: come back later.
  throw StorageError(std::string("database: ") + msg + " (" + what + ")", !healthy());
}

void Conn::exec(const char* sql) {
  if (const char* begin = pendingBegin_) {
    pendingBegin_ = nullptr;
    exec(begin);
  }
  PGresult* r = PQexec(c_, sql);
  auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(sql, r);
  PQclear(r);
}

const std::string& Conn::prepare(const char* sql) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    std::string name = "s" + std::to_string(prepared_.size());
    PGresult* r = PQprepare(c_, name.c_str(), sql, 0, nullptr);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) fail(sql, r);
    PQclear(r);
    it = prepared_.emplace(sql, std::move(name)).first;
  }
  return it->second;
}

void Conn::withReconnect(const std::function<void()>& f) {
  for (int attempt = 0;; ++attempt) {
    if (!ensure()) throw StorageError("the database is not reachable", true);
    try {
      return f();
    } catch (const StorageError&) {
      if (healthy() || attempt > 0) throw;
    }
  }
}

Result Conn::run(const char* sql, const Params& p) {
  if (const char* begin = pendingBegin_) {
    pendingBegin_ = nullptr;
    const Params none;
    for (int attempt = 0;; ++attempt) {
      try {
        return std::move(runTogether({{begin, none}, {sql, p}})[1]);
      } catch (const StorageError&) {
        // A connection lost while idle (the database restarted) shows only now.
        if (healthy() || attempt > 0 || !ensure()) throw;
      }
    }
  }
  PGresult* r = PQexecPrepared(c_, prepare(sql).c_str(), p.count(), p.values(), p.lengths(), p.formats(), 1);
  auto st = PQresultStatus(r);
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) fail(sql, r);
  return Result(r);
}

std::vector<Result> Conn::runTogether(const std::vector<Statement>& statements) {
  if (const char* begin = pendingBegin_) {
    pendingBegin_ = nullptr;
    exec(begin);
  }
  std::vector<const std::string*> names;
  for (const auto& s : statements) names.push_back(&prepare(s.sql));  // once per connection, before
  if (!PQenterPipelineMode(c_)) fail("entering pipeline mode", nullptr);
  bool sent = true;
  for (size_t i = 0; i < statements.size() && sent; ++i) {
    const auto& p = statements[i].params;
    sent = PQsendQueryPrepared(c_, names[i]->c_str(), p.count(), p.values(), p.lengths(), p.formats(), 1) == 1;
  }
  sent = sent && PQpipelineSync(c_) == 1;
  // Every answer is read up to the end of the pipeline, even after a failure, so the
  // connection is left ready for the next request.
  std::vector<Result> out;
  PGresult* failure = nullptr;
  const char* failed = "sending a pipeline";
  for (size_t i = 0; sent && i < statements.size(); ++i) {
    PGresult* r = PQgetResult(c_);
    if (!r) break;  // the connection is gone
    auto st = PQresultStatus(r);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      out.emplace_back(r);
    } else if (!failure) {
      failure = r;
      failed = statements[i].sql;
    } else {
      PQclear(r);  // the ones after a failure are only aborted
    }
    while (PGresult* rest = PQgetResult(c_)) PQclear(rest);  // the end of this statement's answer
  }
  if (sent) {
    // The sync's own answer; a broken connection gives none.
    for (PGresult* r; (r = PQgetResult(c_)) != nullptr;) {
      bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
  }
  if (!PQexitPipelineMode(c_)) {
    // Answers the connection can no longer give: start it afresh rather than leave it
    // unusable for every request after this one (the transaction is lost either way).
    prepared_.clear();
    PQreset(c_);
    if (!failure) fail(failed, nullptr);
  }
  if (failure || out.size() != statements.size()) fail(failed, failure);
  return out;
}

}  // namespace lirra::sync::pg
