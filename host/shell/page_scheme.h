#pragma once
#include <QWebEngineUrlSchemeHandler>

#include "core/page_policy.h"

namespace lirra {

inline constexpr const char* kPageScheme = "lirra";
inline constexpr const char* kPageOrigin = "lirra://app";

// Must run before the GUI application object is created.
void register_page_scheme();

// Answers the program's own page requests from the embedded web app. HTML
// pages get the content security policy with a fresh nonce each time.
class PageScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageScheme(PagePolicy policy, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  PagePolicy policy_;
};

}  // namespace lirra
