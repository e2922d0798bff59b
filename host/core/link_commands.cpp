/*
 * Opens a URL through the platform opener only once the policy allows it; an opener failure
 * becomes an error result.
 */
#include "core/link_commands.h"

namespace lirra {

CommandResult open_url(const UrlPolicy& policy, platform::UrlOpener& opener, const std::string& url) {
  if (!policy.allows(url)) return CommandResult::error(kOnlyOwnPages);
  if (auto failure = opener.open(url)) return CommandResult::error(*failure);
  return CommandResult::ok();
}

}  // namespace lirra
