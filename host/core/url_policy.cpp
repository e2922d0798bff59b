#include "core/url_policy.h"

#include "app_config.h"

namespace lirra {

UrlPolicy UrlPolicy::from_build() {
  return {std::string("https://") + config::kSiteDomain + "/", std::string("mailto:") + config::kSupportMail};
}

bool UrlPolicy::allows(std::string_view url) const {
  // Each prefix is compared on its own: a short site address such as
  // "https://<domain>/faq" must not be refused only because the mail prefix
  // happens to be longer.
  return url.starts_with(site_prefix) || url.starts_with(mail_prefix);
}

}  // namespace lirra
