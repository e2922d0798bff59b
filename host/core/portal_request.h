#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace lirra {

// The desktop portal answers each request later, with a Response signal on
// an object whose path it derives from the caller's bus name and the
// request's token; a caller listens there before asking, so that no answer
// can arrive unheard.
std::string portal_request_path(std::string_view unique_name, std::string_view token);
// The session object a portal session will have for this session token.
std::string portal_session_path(std::string_view unique_name, std::string_view token);

enum class PortalAnswer { Granted, Cancelled, Failed };
// The Response signal's code: 0 granted, 1 the user cancelled, anything else
// a failure.
PortalAnswer portal_answer(std::uint32_t code);

// The RemoteDesktop portal's device kinds, a bit mask; Lirra asks for the
// keyboard only.
inline constexpr std::uint32_t kRemoteDesktopKeyboard = 1;
bool keyboard_granted(std::uint32_t devices);

// The paste shortcut as the portal types it: evdev key codes, pressed and
// released in order (Control down, V down, V up, Control up).
struct PortalKeyEvent {
  std::int32_t keycode;
  bool pressed;
};
inline constexpr PortalKeyEvent kPortalPasteKeys[4] = {{29, true}, {47, true}, {47, false}, {29, false}};

}  // namespace lirra
