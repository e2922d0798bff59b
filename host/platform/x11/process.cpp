/*
 * Reports whether the process runs with effective user id 0.
 */
#include "platform/process.h"

#include <unistd.h>

namespace lirra::platform {

bool running_as_superuser() { return geteuid() == 0; }

}  // namespace lirra::platform
