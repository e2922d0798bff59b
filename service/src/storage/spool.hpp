#pragma once
// An unnamed temporary file holding one large request body or answer while it
// travels, so a slow client costs disk (bounded by the spool budget) instead of
// memory. The file has no name from the moment it is made: nothing is left behind
// when the service stops, however it stops.
#include <memory>
#include <string>

#include "storage/bytes.hpp"

namespace lirra::sync {

class Spool final : public ByteSource {
 public:
  // The folder spools are made in (on a disk, not in memory: the data folder).
  static void setFolder(const std::string& dir);
  // A new empty spool; StorageError (the machine's fault) when none can be made.
  static std::shared_ptr<Spool> create();
  ~Spool() override;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  uint64_t size() const override { return size_; }
  void read(uint64_t offset, char* out, size_t n) const override;
  std::string_view whole() const override;
  void write(const char* data, size_t n);  // appends; StorageError when the disk fails

 private:
  explicit Spool(int fd) : fd_(fd) {}
  int fd_;
  uint64_t size_ = 0;
  mutable void* map_ = nullptr;
  mutable size_t mapped_ = 0;
};

}  // namespace lirra::sync
