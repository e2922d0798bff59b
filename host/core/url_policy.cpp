#include "core/url_policy.h"

#include <algorithm>

#include "app_config.h"

namespace lirra {

UrlPolicy UrlPolicy::from_build() {
  return {std::string("https://") + config::kSiteDomain + "/", std::string("mailto:") + config::kSupportMail};
}

bool UrlPolicy::allows(std::string_view url) const {
  // The length test matters when the prefixes differ in length: an address
  // shorter than the longer prefix is refused outright.
  const size_t longest = std::max(site_prefix.size(), mail_prefix.size());
  if (url.size() < longest) return false;
  return url.starts_with(site_prefix) || url.starts_with(mail_prefix);
}

}  // namespace lirra
