#pragma once
#include <QObject>
#include <QString>

#include "core/commands.h"

namespace lirra {

// The host object one page sees through its web channel. Calls come in as
// (id, name, JSON text); answers and events go out as JSON text, because the
// channel garbles objects and numbers held in QJsonValue.
class PageBridge : public QObject {
  Q_OBJECT
 public:
  PageBridge(QString label, const Dispatcher& dispatcher, QObject* parent = nullptr);

  const QString& label() const { return label_; }

  Q_INVOKABLE void call(int id, const QString& name, const QString& args_json);

  // Delivers an event to this page (UI thread only).
  void deliver(const QString& name, const QString& payload_json) { emit event(name, payload_json); }

 signals:
  void completed(int id, bool ok, const QString& result_json);
  void event(const QString& name, const QString& payload_json);

 private:
  QString label_;
  const Dispatcher& dispatcher_;
};

// Parses the page's argument text; a text that is not JSON becomes a value the
// dispatcher rejects with a clear message.
CommandCall call_from_json_text(const QString& args_json);

}  // namespace lirra
