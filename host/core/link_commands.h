#pragma once
#include "core/commands.h"
#include "core/url_policy.h"
#include "platform/url_opener.h"

namespace lirra {

// open_url: only the product's own site and support address leave the program.
CommandResult open_url(const UrlPolicy& policy, platform::UrlOpener& opener, const std::string& url);

}  // namespace lirra
