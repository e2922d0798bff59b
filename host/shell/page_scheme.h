#pragma once
#include <QWebEngineUrlSchemeHandler>

#include "core/page_policy.h"
#include "core/parcels.h"

namespace lirra {

inline constexpr const char* kPageScheme = "lirra";
inline constexpr const char* kPageOrigin = "lirra://app";

// Must run before the GUI application object is created.
void register_page_scheme();

// Answers the program's own page requests from the embedded web app. HTML
// pages get the content security policy with a fresh nonce each time. Event
// parcels are answered from `parcels`, each once.
class PageScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageScheme(PagePolicy policy, Parcels& parcels, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  PagePolicy policy_;
  Parcels& parcels_;
};

}  // namespace lirra
