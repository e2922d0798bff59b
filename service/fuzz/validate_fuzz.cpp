// The field readers of request bodies on any JSON a client can send: each
// either returns a checked value or throws the 400 ApiError; anything else
// (a crash, another exception) is a finding.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "api/validate.hpp"

using namespace lirra::sync;

namespace {

template <typename F>
void expect_checked(F&& read) {
  try {
    read();
  } catch (const ApiError& e) {
    if (e.status != 400) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  expect_checked([&] { (void)parseQueryInt(text, "after", 0, INT64_MAX); });
  const json body = json::parse(text, nullptr, false);
  if (body.is_discarded()) return 0;
  // The readers take an object; a body of any other shape is refused earlier.
  const json& obj = body.is_object() ? body : json::object({{"v", body}});
  expect_checked([&] { (void)str(obj, "name", 64); });
  expect_checked([&] { (void)tokenField(obj, "token", 16, 128); });
  expect_checked([&] { (void)keyField(obj, "signKey"); });
  expect_checked([&] { (void)integer(obj, "after", 0, INT64_MAX); });
  expect_checked([&] { (void)integer(obj, "version", 1, 1000); });
  expect_checked([&] { (void)optionalBool(obj, "pinned"); });
  expect_checked([&] { (void)deviceObject(obj, "device"); });
  if (obj.contains("keys") && obj["keys"].is_array()) {
    size_t i = 0;
    for (const auto& entry : obj["keys"]) expect_checked([&] { (void)keyEntry(entry, i++); });
  }
  return 0;
}
