/*
 * Builds the object paths where the desktop portal will answer a request or hold a session, and
 * reads the portal's answer codes and granted device mask.
 */
#include "core/portal_request.h"

namespace lirra {

namespace {

// ":1.42" becomes "1_42": the leading colon goes and dots become underscores.
std::string sender_part(std::string_view unique_name) {
  if (unique_name.starts_with(':')) unique_name.remove_prefix(1);
  std::string part(unique_name);
  for (char& c : part)
    if (c == '.') c = '_';
  return part;
}

}  // namespace

std::string portal_request_path(std::string_view unique_name, std::string_view token) {
  // For the unique name ":1.42" and the token "t7", this gives
  // "/org/freedesktop/portal/desktop/request/1_42/t7".
  return "/org/freedesktop/portal/desktop/request/" + sender_part(unique_name) + "/" + std::string(token);
}

std::string portal_session_path(std::string_view unique_name, std::string_view token) {
  return "/org/freedesktop/portal/desktop/session/" + sender_part(unique_name) + "/" + std::string(token);
}

PortalAnswer portal_answer(std::uint32_t code) {
  if (code == 0) return PortalAnswer::Granted;
  if (code == 1) return PortalAnswer::Cancelled;
  return PortalAnswer::Failed;
}

// Any granted mask with the keyboard bit set counts, whatever other devices come with it.
bool keyboard_granted(std::uint32_t devices) { return (devices & kRemoteDesktopKeyboard) != 0; }

}  // namespace lirra
