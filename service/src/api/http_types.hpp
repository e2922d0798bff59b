#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/bytes.hpp"

namespace lirra::sync {

// The handlers' view of HTTP: no Beast types past the server layer.
struct Request {
  std::string method;  // upper case
  std::string path;    // decoded path, e.g. /v1/devices/abc
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  // A large body of a route that takes files, spooled to disk as it arrived (then
  // `body` is empty); handlers read either through Ctx::upload().
  std::shared_ptr<const ByteSource> upload;
  std::string remote;  // peer address: the log and per-address limits

  std::string header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct Response {
  int status = 200;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // A stored file, picture or drop chunk, read from storage a piece at a time as
  // the client takes it (then `body` is empty).
  std::shared_ptr<const ByteSource> stream;

  uint64_t size() const { return stream ? stream->size() : body.size(); }
  static Response json(const nlohmann::json& j, int status = 200) {
    Response r;
    r.status = status;
    r.body = j.dump();
    return r;
  }
  static Response bytes(std::string data) {
    Response r;
    r.contentType = "application/octet-stream";
    r.body = std::move(data);
    return r;
  }
  static Response bytes(std::shared_ptr<const ByteSource> stored) {
    Response r;
    r.contentType = "application/octet-stream";
    r.stream = std::move(stored);
    return r;
  }
  static Response error(int status, const std::string& code, const std::string& message) {
    return json({{"error", code}, {"message", message}}, status);
  }
};

// A failure on the way through a handler: becomes {error, message} with the status.
struct ApiError {
  int status;
  std::string code;
  std::string message;
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// What the server should enforce before reading a request body.
struct BodyRule {
  uint64_t limit = 0;            // largest accepted body in bytes
  bool lengthRequired = false;   // refuse bodies without Content-Length
  bool spool = false;            // the handler reads Ctx::upload(): a large body may go to disk
};

}  // namespace lirra::sync
