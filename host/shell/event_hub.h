#pragma once
#include <QObject>
#include <QPointer>
#include <vector>

#include "core/events.h"
#include "core/parcels.h"
#include "shell/page_bridge.h"

namespace lirra {

// Sends host events to the pages' bridges, from any thread. Large contents
// wait in parcels for the page to fetch (see core/parcels.h).
class EventHub : public QObject, public EventSink {
  Q_OBJECT
 public:
  using QObject::QObject;
  void add_page(PageBridge* bridge) { pages_.emplace_back(bridge); }
  Parcels& parcels() { return parcels_; }
  void send(const std::string& name, const Json& payload,
            const std::optional<std::string>& target = std::nullopt) override;

 private:
  void deliver(const QString& name, const QString& payload, const QString& target);
  std::vector<QPointer<PageBridge>> pages_;
  Parcels parcels_;
};

}  // namespace lirra
