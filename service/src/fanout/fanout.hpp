#pragma once
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lirra::sync {

// Reaches the sockets held by the other instances on the same database. The hub
// serves its own sockets directly and hands every notice here as well; notices
// from other instances come back through `deliver`, given at start.
class Fanout {
 public:
  using Post = std::function<void(std::function<void()>)>;  // runs a task on the I/O thread
  virtual ~Fanout() = default;

  // `deliver` gets other instances' notices, `reconnected` runs after the link to
  // the database was lost and made again (notices may have been missed); both on
  // the I/O thread through `post`.
  virtual void start(Post post, std::function<void(const std::string&)> deliver,
                     std::function<void()> reconnected) = 0;
  virtual void stop() = 0;

  virtual void publish(const std::string& notice) = 0;
  virtual void socketOpened(const std::string& account, const std::string& device) = 0;
  virtual void socketClosed(const std::string& account, const std::string& device) = 0;
  // Writes this instance's whole presence again (account, device, sockets).
  virtual void rewritePresence(const std::vector<std::pair<std::pair<std::string, std::string>, size_t>>& live) = 0;
  // Devices of the account with a live socket on another instance that is alive.
  virtual std::vector<std::string> onlineElsewhere(const std::string& account) = 0;
};

// Cross-instance notices over PostgreSQL LISTEN/NOTIFY at `url`.
std::unique_ptr<Fanout> openPostgresFanout(const std::string& url);

}  // namespace lirra::sync
