#pragma once
#include <QDBusVariant>
#include <QObject>

#include <atomic>
#include <cstdint>

#include "platform/appearance.h"

namespace lirra::platform::x11 {

// The desktop's colour-scheme preference through the XDG desktop portal's
// Settings interface on the session bus. Asked once without blocking at
// start, then kept current by the portal's SettingChanged signal. Without a
// portal (or a session bus) it states no preference.
class PortalAppearance final : public QObject, public Appearance {
  Q_OBJECT
 public:
  PortalAppearance();
  std::optional<std::string> color_scheme() const override;
  void set_on_change(std::function<void()> handler) override;

 private slots:
  void setting_changed(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  void store(std::uint32_t value);

  std::atomic<std::uint32_t> value_{0};
  std::function<void()> on_change_;
};

}  // namespace lirra::platform::x11
