#pragma once
// Beast bodies that are never whole in memory however slow the client: a large
// upload is written to a Spool (an unnamed file on disk) as it arrives, and a stored
// value is read out of storage a piece at a time as the client takes it.
#include <utility>  // Boost 1.74 asio/awaitable.hpp uses std::exchange without it under C++20
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/optional.hpp>
#include <iostream>
#include <memory>

#include "storage/spool.hpp"
#include "storage/storage.hpp"

namespace lirra::sync {

struct SpoolBody {
  using value_type = std::shared_ptr<Spool>;

  // Parsing a request: each piece goes to the file as it comes off the socket.
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& v) : spool_(v) {}
    void init(const boost::optional<std::uint64_t>&, boost::beast::error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, boost::beast::error_code& ec) {
      std::size_t n = 0;
      try {
        for (auto b : boost::beast::buffers_range_ref(buffers)) {
          spool_->write(static_cast<const char*>(b.data()), b.size());
          n += b.size();
        }
        ec = {};
      } catch (const StorageError&) {
        ec = make_error_code(boost::beast::errc::io_error);  // the disk failed: answered 503
      }
      return n;
    }
    void finish(boost::beast::error_code& ec) { ec = {}; }

   private:
    value_type& spool_;
  };

};

struct SourceBody {
  using value_type = std::shared_ptr<const ByteSource>;

  static std::uint64_t size(const value_type& v) { return v ? v->size() : 0; }

  // Serializing an answer: one piece at a time into one buffer as the socket drains.
  // A value that changed or went away meanwhile ends the answer short (the client
  // sees a broken download, never a mix of two versions).
  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;
    template <bool isRequest, class Fields>
    writer(const boost::beast::http::header<isRequest, Fields>&, const value_type& v) : source_(*v) {}
    void init(boost::beast::error_code& ec) { ec = {}; }
    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      uint64_t left = source_.size() - at_;
      if (left == 0) return boost::none;
      auto n = static_cast<std::size_t>(std::min<uint64_t>(left, kPiece));
      if (!piece_) piece_ = std::make_unique<char[]>(std::min<uint64_t>(source_.size(), kPiece));
      try {
        source_.read(at_, piece_.get(), n);
      } catch (const std::exception& e) {
        std::cerr << "download cut short: " << e.what() << std::endl;
        ec = make_error_code(boost::beast::errc::io_error);
        return boost::none;
      }
      at_ += n;
      return {{const_buffers_type(piece_.get(), n), at_ < source_.size()}};
    }

   private:
    static constexpr std::size_t kPiece = 128 * 1024;
    const ByteSource& source_;
    uint64_t at_ = 0;
    std::unique_ptr<char[]> piece_;
  };
};

}  // namespace lirra::sync
