#pragma once
// Files, pictures and drop chunks move between the network and storage in pieces
// through these, so a 25 MiB upload or download is never held whole in memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lirra::sync {

// Bytes read a piece at a time: an upload to be stored (a small body in memory, a
// large one spooled to disk), or a stored value being downloaded.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t size() const = 0;
  // Copies `n` bytes from `offset` (offset + n <= size()); StorageError when they
  // can no longer be had as they were.
  virtual void read(uint64_t offset, char* out, size_t n) const = 0;
  // All of it at one address (mapped from disk when spooled), for a backend
  // whose client library takes a value whole.
  virtual std::string_view whole() const = 0;
};

// A stored value read a piece at a time; whole() reads it all once, for the
// rare caller that needs it at one address.
class StoredSource : public ByteSource {
 public:
  explicit StoredSource(uint64_t size) : size_(size) {}
  uint64_t size() const final { return size_; }
  std::string_view whole() const final {
    if (whole_.size() != size_) {
      whole_.resize(size_);
      read(0, whole_.data(), size_);
    }
    return whole_;
  }

 private:
  uint64_t size_;
  mutable std::string whole_;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(const std::string& s) : s_(s) {}
  uint64_t size() const override { return s_.size(); }
  void read(uint64_t offset, char* out, size_t n) const override { std::memcpy(out, s_.data() + offset, n); }
  std::string_view whole() const override { return s_; }

 private:
  const std::string& s_;
};

}  // namespace lirra::sync
