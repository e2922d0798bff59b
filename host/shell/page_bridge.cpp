/*
 * Turns a page's web-channel call into a dispatcher call and sends the answer back through the
 * completed signal. That signal carries the call's id, an ok flag and the result as JSON text.
 */
#include "shell/page_bridge.h"

#include <QPointer>

namespace lirra {

CommandCall call_from_json_text(const QString& args_json) {
  CommandCall call;
  const std::string text = args_json.toStdString();
  // Empty text means no arguments and becomes {}; with the third argument false, bad text yields a
  // discarded value instead of throwing.
  call.args = text.empty() ? Json::object() : Json::parse(text, nullptr, false);
  if (call.args.is_discarded()) call.args = Json();  // reported as "not an object"
  return call;
}

PageBridge::PageBridge(QString label, const Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), label_(std::move(label)), dispatcher_(dispatcher) {}

void PageBridge::call(int id, const QString& name, const QString& args_json) {
  QPointer<PageBridge> self(this);
  dispatcher_.dispatch(name.toStdString(), call_from_json_text(args_json), [self, id](CommandResult result) {
    // The answer may arrive after this bridge is gone, and the QPointer is then null, so the
    // answer is dropped.
    if (!self) return;
    if (result.is_error()) {
      // The error is dumped as a JSON string, so the page parses every answer the same way: oops
      // becomes "oops" with quotes.
      emit self->completed(id, false, QString::fromStdString(Json(result.error_text()).dump()));
    } else if (result.is_bytes()) {
      // Bytes travel on the byte channel; the page never asks for them here.
      emit self->completed(id, false, QStringLiteral("\"this command answers bytes\""));
    } else {
      emit self->completed(id, true, QString::fromStdString(result.json().dump()));
    }
  });
}

}  // namespace lirra
