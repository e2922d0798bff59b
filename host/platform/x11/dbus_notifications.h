#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <map>

#include "platform/desktop_notifications.h"

namespace lirra::platform::x11 {

// Notifications through org.freedesktop.Notifications on the session bus,
// each with a "default" action so that a click on it reaches the program.
class DbusNotifications final : public QObject, public DesktopNotifications {
  Q_OBJECT
 public:
  DbusNotifications(QString app_name, QString icon, QString desktop_entry);
  void notify(const std::string& title, const std::string& body, std::function<void()> on_open,
              std::function<void()> on_failed) override;

 private slots:
  void action_invoked(uint id, const QString& action);
  void closed(uint id, uint reason);

 private:
  QString app_name_;
  QString icon_;
  QString desktop_entry_;
  // What a click on each notification still shown does, by its id.
  std::map<uint, std::function<void()>> on_open_;
};

}  // namespace lirra::platform::x11
