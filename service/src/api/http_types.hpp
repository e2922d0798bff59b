#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lirra::sync {

// The handlers' view of HTTP: no Beast types past the server layer.
struct Request {
  std::string method;  // upper case
  std::string path;    // decoded path, e.g. /v1/devices/abc
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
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
};

}  // namespace lirra::sync
