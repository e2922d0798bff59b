#pragma once
// Shared budgets of the one I/O thread: how many connections are open (in all and
// per client address) and how many bytes of request bodies and answers are held in
// memory at once. Holders return their share when they go, whatever way they end.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace lirra::sync {

struct Budgets {
  int64_t maxConnections = 0, addressConnections = 0;
  uint64_t bodyBudget = 0, sendBudget = 0;
  uint64_t spoolBudget = 0;  // files, pictures and drop chunks on their way in sit on disk

  int64_t connections = 0;
  std::map<std::string, int64_t> byAddress;
  uint64_t bodyBytes = 0, sendBytes = 0, spoolBytes = 0;
  uint64_t released = 0;  // bytes given back since memory was last returned to the system
};

// One open connection, counted until it is destroyed (moves with an upgrade).
class ConnectionSlot {
 public:
  ConnectionSlot() = default;
  ConnectionSlot(Budgets& b, std::string address) : b_(&b), address_(std::move(address)) {
    ++b_->connections;
    ++b_->byAddress[address_];
  }
  ConnectionSlot(ConnectionSlot&& o) noexcept : b_(std::exchange(o.b_, nullptr)), address_(std::move(o.address_)) {}
  ConnectionSlot& operator=(ConnectionSlot&& o) noexcept {
    if (this != &o) {
      release();
      b_ = std::exchange(o.b_, nullptr);
      address_ = std::move(o.address_);
    }
    return *this;
  }
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;
  ~ConnectionSlot() { release(); }

  // Whether one more connection from `address` fits.
  static bool fits(const Budgets& b, const std::string& address) {
    if (b.connections >= b.maxConnections) return false;
    auto it = b.byAddress.find(address);
    return it == b.byAddress.end() || it->second < b.addressConnections;
  }

 private:
  void release() {
    if (!b_) return;
    --b_->connections;
    auto it = b_->byAddress.find(address_);
    if (it != b_->byAddress.end() && --it->second <= 0) b_->byAddress.erase(it);
    b_ = nullptr;
  }
  Budgets* b_ = nullptr;
  std::string address_;
};

// Bytes held against one of the byte budgets (bodyBytes, sendBytes or spoolBytes).
class Reservation {
 public:
  Reservation() = default;
  Reservation(Budgets& b, uint64_t Budgets::*counter, uint64_t n) : b_(&b), counter_(counter), n_(n) {
    b_->*counter_ += n_;
  }
  Reservation(Reservation&& o) noexcept
      : b_(std::exchange(o.b_, nullptr)), counter_(o.counter_), n_(std::exchange(o.n_, 0)) {}
  Reservation& operator=(Reservation&& o) noexcept {
    if (this != &o) {
      release();
      b_ = std::exchange(o.b_, nullptr);
      counter_ = o.counter_;
      n_ = std::exchange(o.n_, 0);
    }
    return *this;
  }
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation() { release(); }

  // Whether `n` more bytes fit under `limit`; a lone request always fits, so one
  // body as large as the budget is still served when nothing else is in flight.
  static bool fits(const Budgets& b, uint64_t Budgets::*counter, uint64_t limit, uint64_t n) {
    return b.*counter == 0 || b.*counter + n <= limit;
  }

  void release() {
    if (!b_) return;
    b_->*counter_ -= n_;
    b_->released += n_;
    b_ = nullptr;
    n_ = 0;
  }

 private:
  Budgets* b_ = nullptr;
  uint64_t Budgets::*counter_ = nullptr;
  uint64_t n_ = 0;
};

}  // namespace lirra::sync
