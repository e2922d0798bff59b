/*
 * Holds large payload strings under increasing ids until a page fetches them. parcel_large_base64
 * moves an oversized "base64" in through put, and take or take_path hands it out once and removes
 * it. A mutex guards the queue, so events and page fetches may come from different threads.
 */
#include "core/parcels.h"

namespace lirra {

std::uint64_t Parcels::put(std::string bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  waiting_.emplace_back(id, std::move(bytes));
  // A page that never asks (reloaded meanwhile) leaves nothing behind for long.
  while (waiting_.size() > kKept) waiting_.pop_front();
  return id;
}

std::optional<std::string> Parcels::take(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->first != id) continue;
    std::string bytes = std::move(it->second);
    waiting_.erase(it);
    return bytes;
  }
  return std::nullopt;
}

std::optional<std::string> Parcels::take_path(std::string_view path) {
  if (!path.starts_with(kPath)) return std::nullopt;
  const std::string_view digits = path.substr(kPath.size());
  // At most 19 digits keeps stoull within the uint64 range, so it cannot throw; an empty suffix or
  // any non-digit names no parcel.
  if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  return take(std::stoull(std::string(digits)));
}

Json parcel_large_base64(const Json& payload, Parcels& parcels) {
  const auto found = payload.find("base64");
  if (found == payload.end() || !found->is_string() || found->get_ref<const std::string&>().size() <= Parcels::kThreshold)
    return payload;
  Json out = Json::object();
  for (auto it = payload.begin(); it != payload.end(); ++it)
    out[it.key()] = it.key() == "base64" ? Json(nullptr) : it.value();
  out["parcel"] = parcels.put(found->get<std::string>());
  return out;
}

}  // namespace lirra

