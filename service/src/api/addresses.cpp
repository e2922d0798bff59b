#include "api/addresses.hpp"

#include "api/validate.hpp"
#include "util/percent.hpp"

namespace lirra::sync {

std::string pathSegment(const std::string& s) {
  auto decoded = percentDecode(s, BrokenEscape::Refuse);
  if (!decoded) badRequest("Bad percent-encoding in the address");
  return *decoded;
}

std::vector<std::string> splitPath(const std::string& path) {
  std::vector<std::string> segs;
  size_t start = 1;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    segs.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  if (!segs.empty() && segs.back().empty()) segs.pop_back();  // trailing slash
  return segs;
}

// The segments of an address after "/v1", each percent-decoded: a 404 for an
// address outside the API, a 400 for a broken escape.
std::vector<std::string> apiSegments(const std::string& path) {
  auto segs = splitPath(path);
  for (auto& s : segs) s = pathSegment(s);
  if (segs.empty() || segs[0] != "v1") throw ApiError{404, "not-found", "No such address"};
  segs.erase(segs.begin());
  return segs;
}

std::string bearer(const Request& req) {
  auto h = req.header("authorization");
  const std::string prefix = "Bearer ";
  if (h.size() > prefix.size() && h.compare(0, prefix.size(), prefix) == 0) return h.substr(prefix.size());
  return {};
}

}  // namespace lirra::sync
