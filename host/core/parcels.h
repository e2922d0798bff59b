#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/json.h"

namespace lirra {

// Large event contents (a copied picture's base64 runs to 20 MB) do not go
// through the web channel: it moves text on the GUI thread at about 25 MB/s,
// and every window would wait for the whole of it. The event goes without its
// "base64" and names a parcel instead; the page's bridge fetches the parcel
// from the page scheme (whose engine reads it off the GUI thread) and hands
// its listeners the event as it was. A parcel is taken once; only the last
// few wait.
class Parcels {
 public:
  static constexpr std::size_t kThreshold = 64 * 1024;  // smaller contents travel in the event
  static constexpr std::size_t kKept = 4;
  // Where the page fetches parcel N: kPath + N.
  static constexpr std::string_view kPath = "/__parcel/";

  std::uint64_t put(std::string bytes);
  std::optional<std::string> take(std::uint64_t id);
  // The parcel a page path names ("/__parcel/7"), taken; nothing for any other path.
  std::optional<std::string> take_path(std::string_view path);

 private:
  std::mutex mutex_;
  std::uint64_t next_ = 1;
  std::deque<std::pair<std::uint64_t, std::string>> waiting_;
};

// The payload as it goes out: a "base64" text longer than the threshold moves
// into `parcels` and the payload carries "parcel": its number instead.
Json parcel_large_base64(const Json& payload, Parcels& parcels);

}  // namespace lirra
