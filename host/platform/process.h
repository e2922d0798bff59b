#pragma once

namespace lirra::platform {

// True when the program runs with administrator rights (root here). The web
// engine's sandbox refuses to start as root, so it is turned off only then.
bool running_as_superuser();

}  // namespace lirra::platform
