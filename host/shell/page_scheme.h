#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QWebEngineUrlSchemeHandler>

#include "core/page_policy.h"
#include "core/parcels.h"

namespace lirra {

struct EmbeddedAsset;

inline constexpr const char* kPageScheme = "lirra";
inline constexpr const char* kPageOrigin = "lirra://app";

// Must run before the GUI application object is created.
void register_page_scheme();

// Answers the program's own page requests from the embedded web app. HTML
// pages get the content security policy with a fresh nonce each time. Event
// parcels are answered from `parcels`, each once. Other files are unpacked once
// and kept: both windows load the same page, script and pictures.
class PageScheme : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  PageScheme(PagePolicy policy, Parcels& parcels, QObject* parent = nullptr);
  void requestStarted(QWebEngineUrlRequestJob* job) override;
  // Pages loaded from now on run under `policy` (a sync server was chosen).
  void set_policy(PagePolicy policy) { policy_ = std::move(policy); }

 private:
  // An embedded file unpacked, from the kept ones when it was asked
  // for before; empty when there is none.
  QByteArray unpacked(const EmbeddedAsset& asset);

  PagePolicy policy_;
  Parcels& parcels_;
  QHash<QString, QByteArray> unpacked_;
};

}  // namespace lirra
