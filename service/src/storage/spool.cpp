/*
 * Keeps one growing run of bytes in a temporary file that has no name. create opens it in the
 * folder set by setFolder, and write appends at the current end. read copies a range back, and
 * whole maps the entire file. System errors become StorageError through fail.
 */
#include "storage/spool.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "storage/storage.hpp"

namespace lirra::sync {
namespace {

// This is set up on first use, so setFolder must run before the first create. Until then spools go
// to the system temporary directory.
std::string& folder() {
  static std::string dir = std::filesystem::temp_directory_path().string();
  return dir;
}

[[noreturn]] void fail(const char* what) {
  // Out of disk, descriptors or I/O: the machine's, so clients come back later.
  throw StorageError(std::string("spool: ") + what + ": " + std::strerror(errno), true);
}

}  // namespace

void Spool::setFolder(const std::string& dir) { folder() = dir; }

std::shared_ptr<Spool> Spool::create() {
  int fd = ::open(folder().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these errors fall back to a named file. Any other error, such as a missing folder, goes
  // straight to fail.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without unnamed files: make one and take its name away at once.
    std::string path = folder() + "/lirra-spool-XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
  }
  if (fd < 0) fail("cannot make a temporary file");
  return std::shared_ptr<Spool>(new Spool(fd));
}

Spool::~Spool() {
  if (map_) ::munmap(map_, mapped_);
  ::close(fd_);
}

void Spool::write(const char* data, size_t n) {
  while (n > 0) {
    // Writing at size_ keeps each call an append, and a short write loops to place the rest.
    ssize_t w = ::pwrite(fd_, data, n, static_cast<off_t>(size_));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) fail("write");
    data += w;
    n -= static_cast<size_t>(w);
    size_ += static_cast<uint64_t>(w);
  }
}

void Spool::read(uint64_t offset, char* out, size_t n) const {
  while (n > 0) {
    ssize_t r = ::pread(fd_, out, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      if (r == 0) errno = EIO;  // shorter than it was written: never expected
      fail("read");
    }
    out += r;
    n -= static_cast<size_t>(r);
    offset += static_cast<uint64_t>(r);
  }
}

std::string_view Spool::whole() const {
  // mmap refuses a zero length, so an empty spool returns an empty view without mapping.
  if (size_ == 0) return {};
  // If writes grew the file, the old range is unmapped and mapped again, and any view returned
  // earlier becomes invalid.
  if (!map_ || mapped_ != size_) {
    if (map_) ::munmap(map_, mapped_);
    map_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map_ == MAP_FAILED) {
      map_ = nullptr;
      fail("map");
    }
    mapped_ = size_;
  }
  return {static_cast<const char*>(map_), mapped_};
}

}  // namespace lirra::sync
