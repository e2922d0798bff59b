#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include "core/json.h"

namespace lirra::platform {

struct HttpsReply {
  int status = 0;
  Bytes body;
};

// HTTPS requests for the updater, checked against the system's certificate
// store. Blocking: called from the updater's own threads, never the UI thread.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;
  // A GET that sends `accept` as the Accept header. Answers the reply (any
  // status) or why there is none; a body longer than `max_bytes` is a failure.
  virtual std::variant<HttpsReply, std::string> get(const std::string& url, const std::string& accept,
                                                    std::size_t max_bytes) = 0;
  // Ends requests in flight and refuses new ones: the program is closing.
  virtual void stop() = 0;
};

// Where the running program was installed from, which decides who updates it.
enum class InstallPlace {
  SystemPackage,  // under /usr: the package manager updates it, the program never replaces itself
  PerUser,        // the user's own folder with a `current` link: the program updates itself
  Elsewhere,      // a build folder or an unpacked archive: nothing to switch
};

// The installer step of updates: puts a verified release archive in place and
// starts it.
class SelfInstaller {
 public:
  virtual ~SelfInstaller() = default;
  virtual InstallPlace place() const = 0;
  // Unpacks `archive` next to the running version, points `current` at it and
  // starts it once this process has ended. Answers nothing when the new version
  // is on its way (this process must now exit with status 0), else why not; a
  // failure leaves the running version current.
  virtual std::optional<std::string> install_and_start(const Bytes& archive, const std::string& version) = 0;
  // Removes versions other than the running one and `current`'s target, once
  // this version has shown that it starts.
  virtual void forget_old_versions() = 0;
};

}  // namespace lirra::platform
