#pragma once
// A thin layer over libpq for the PostgreSQL backend and the cross-instance
// notices: one connection, statements prepared once per connection (keyed by the
// SQL literal's address), parameters bound without copying bodies, results read
// in binary so numbers and bytes need no parsing.
#include <libpq-fe.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lirra::sync::pg {

// A one-dimensional array parameter in PostgreSQL's binary form, sent as is with
// Params::bytes and cast in the statement (`$3::bigint[]`). A push's bodies go in
// this way: the server copies each element instead of parsing a 100 KB literal
// character by character, which was a quarter of its work per push.
class BinaryArray {
 public:
  enum class Of : uint32_t { int2 = 21, int8 = 20, text = 25 };  // the element type's OID
  explicit BinaryArray(Of type);
  void add(std::string_view text);  // only in an array of text
  void add(int64_t v);              // only in an array of int2 or int8
  void addNull();
  // Reserves room for `bytes` more of elements and their lengths, so a large array
  // is built without growing over and over.
  void reserve(size_t bytes) { data_.reserve(data_.size() + bytes); }
  const std::string& data();  // the finished value; valid while the array lives

 private:
  void put32(uint32_t v);
  Of type_;
  uint32_t count_ = 0;
  bool nulls_ = false;
  std::string data_;
};

class Params {
 public:
  // Text travels in binary form: PostgreSQL refuses a NUL inside it rather than
  // silently cutting the value short.
  Params& text(const std::string& v) { return add(v.data(), v.size(), 1); }
  Params& bytes(const std::string& v) { return add(v.data(), v.size(), 1); }
  // From any address (a mapped spool, say); empty is an empty value, never NULL.
  Params& bytes(std::string_view v) { return add(v.data() ? v.data() : "", v.size(), 1); }
  Params& array(BinaryArray& a) { return bytes(std::string_view(a.data())); }  // the array must outlive the run
  // Numbers and flags go as text, whatever type the server infers.
  Params& num(int64_t v) { return literal(std::to_string(v)); }
  Params& flag(bool v) { return literal(v ? "1" : "0"); }
  Params& opt(const std::optional<int64_t>& v) { return v ? num(*v) : add(nullptr, 0, 0); }
  Params& literal(std::string v);

  int count() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  Params& add(const char* p, size_t n, int format);
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
  std::deque<std::string> owned_;  // stable addresses for literals
};

class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  Result(const Result&) = delete;
  ~Result() { PQclear(r_); }
  int rows() const { return PQntuples(r_); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }
  std::string_view view(int row, int col) const {  // valid while the result lives
    return {PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col))};
  }
  int64_t num(int row, int col) const;  // int2, int4 or int8 in binary form
  int64_t affected() const;

 private:
  PGresult* r_;
};

class Conn {
 public:
  explicit Conn(std::string url);  // connects; StorageError when it cannot
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // True when the connection still works; otherwise tries once to connect again
  // (the server may have restarted). Prepared statements are made again lazily.
  bool ensure();
  bool healthy() const { return PQstatus(c_) == CONNECTION_OK; }
  // Runs `f` on a working connection. One lost while idle (the server restarted or
  // failed over) shows only when used: then it is made again and `f` runs once
  // more, so the caller still succeeds. StorageError when it cannot.
  void withReconnect(const std::function<void()>& f);
  void exec(const char* sql);  // statements without parameters or rows
  // Starts a transaction (`sql`: a BEGIN) with the next statement, in its round trip:
  // nothing is sent now. A connection found lost then is made again once and the
  // transaction started afresh, as nothing of it ran yet.
  void beginWithNext(const char* sql) { pendingBegin_ = sql; }
  // True when the transaction was never started (no statement ran since
  // beginWithNext): then there is nothing to commit or roll back, and nothing is sent.
  bool dropUnstarted() {
    bool unstarted = pendingBegin_ != nullptr;
    pendingBegin_ = nullptr;
    return unstarted;
  }
  Result run(const char* sql, const Params& p = Params());
  // Statements sent at once and answered in one round trip (libpq's pipeline mode),
  // run one after the other as if by run(); each sees what the ones before it did.
  // The first failure throws, and the statements after it do not run.
  struct Statement {
    const char* sql;
    const Params& params;
  };
  std::vector<Result> runTogether(const std::vector<Statement>& statements);
  PGconn* raw() { return c_; }

 private:
  const std::string& prepare(const char* sql);  // the statement's name on this connection
  [[noreturn]] void fail(const char* what, PGresult* r);
  std::string url_;
  PGconn* c_ = nullptr;
  std::unordered_map<const char*, std::string> prepared_;
  const char* pendingBegin_ = nullptr;
};

}  // namespace lirra::sync::pg
