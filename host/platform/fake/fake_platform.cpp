// The fake backend is header-only so far; this unit gives its library a body.
#include "platform/fake/fake_platform.h"

