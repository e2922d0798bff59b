/*
 * Serialises each event once, with large base64 contents moved into parcels, and delivers it to
 * all page bridges or to the one labelled target. A call from another thread is queued onto the
 * hub's own thread.
 */
#include "shell/event_hub.h"

#include <QThread>

namespace lirra {

void EventHub::send(const std::string& name, const Json& payload, const std::optional<std::string>& target) {
  // Serialised once, whatever the number of windows.
  const QString text = QString::fromStdString(parcel_large_base64(payload, parcels_).dump());
  const QString event_name = QString::fromStdString(name);
  const QString label = target ? QString::fromStdString(*target) : QString();
  if (QThread::currentThread() == thread()) {
    deliver(event_name, text, label);
  } else {
    QMetaObject::invokeMethod(this, [this, event_name, text, label] { deliver(event_name, text, label); },
                              Qt::QueuedConnection);
  }
}

// An empty target reaches every page; a destroyed bridge reads null through its QPointer and is
// skipped.
void EventHub::deliver(const QString& name, const QString& payload, const QString& target) {
  for (const auto& page : pages_)
    if (page && (target.isEmpty() || page->label() == target)) page->deliver(name, payload);
}

}  // namespace lirra
