/*
 * Builds the tray icon and its context menu from the kTrayMenu model, maps each entry id to its
 * QAction, and routes a triggered entry to the matching TrayActions callback. The pause entry's
 * check mark drives the icon, switching between the normal icon and a greyed, badged version.
 * Every entry change, and every opening or closing of the menu, passes through tell_changed, which
 * calls on_menu_changed and then emits changed. The handles returned by pause_item and update_item
 * let any thread change an entry, with the change itself carried out on the action's own thread.
 */
#include "shell/tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include "core/tray_menu.h"

namespace lirra {

namespace {

QString text_of(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Tray entries may be changed from any thread (the update flow runs on a
// worker); the change itself always happens on the menu's thread.
class CheckItem final : public TrayCheckItem {
 public:
  explicit CheckItem(QAction* action) : action_(action) {}
  void set_checked(bool checked) override {
    if (!action_) return;
    // The functor runs on the action's thread: directly when called from that thread, otherwise
    // queued. The captured QPointer is tested again inside it because the action may be deleted
    // before a queued call runs.
    QMetaObject::invokeMethod(action_.data(), [action = action_, checked] {
      if (action) action->setChecked(checked);
    });
  }

 private:
  QPointer<QAction> action_;
};

class TextItem final : public TrayTextItem {
 public:
  explicit TextItem(QAction* action) : action_(action) {}
  void set_text(const std::string& text) override {
    if (!action_) return;
    // The text is converted into an owned QString captured by value, so the queued call does not
    // depend on the caller's string.
    QMetaObject::invokeMethod(action_.data(), [action = action_, text = QString::fromStdString(text)] {
      if (action) action->setText(text);
    });
  }

 private:
  QPointer<QAction> action_;
};

// The program icon greyed out with a pause badge: capture is off, and the
// user can see that at a glance instead of wondering why copies do not
// arrive.
QIcon paused_icon() {
  QIcon icon;
  for (int size : {128, 256}) {
    // Converting to ARGB32 lets each scan line be read and written as an array of QRgb pixels.
    QImage image = program_icon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int grey = qGray(line[x]);
        // Each pixel is replaced by its grey value and keeps three quarters of its alpha, so a
        // fully opaque 255 becomes 191.
        line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) * 3 / 4);
      }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge fills the bottom-right quarter of the image: at 128 px it is a 64 px circle with
    // its corner at (64, 64).
    const qreal badge = size * 0.5;
    const QRectF circle(size - badge, size - badge, badge, badge);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1d, 0x1a, 0x16));
    painter.drawEllipse(circle);
    painter.setBrush(QColor(0xf2, 0xb1, 0x0c));
    // At 128 px the badge is 64, so each bar is 10.24 wide and 32 high. The bars span centre−1.6
    // to −0.6 and +0.6 to +1.6 bar widths, which makes them symmetric with a gap of 1.2 bar widths
    // between them.
    const qreal bar = badge * 0.16, height = badge * 0.5;
    const qreal top = circle.center().y() - height / 2;
    painter.drawRoundedRect(QRectF(circle.center().x() - bar * 1.6, top, bar, height), bar / 3, bar / 3);
    painter.drawRoundedRect(QRectF(circle.center().x() + bar * 0.6, top, bar, height), bar / 3, bar / 3);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace

QIcon program_icon() {
  QIcon icon;
  icon.addFile(QStringLiteral(":/lirra/icon-128.png"), QSize(128, 128));
  icon.addFile(QStringLiteral(":/lirra/icon-256.png"), QSize(256, 256));
  return icon;
}

Tray::Tray(TrayActions actions, bool paused, bool start_at_login, QObject* parent)
    : QObject(parent), actions_(std::move(actions)), menu_(new QMenu), icon_(new QSystemTrayIcon(this)) {
  for (const TrayEntry& entry : kTrayMenu) {
    if (entry.kind == TrayEntryKind::Separator) {
      menu_->addSeparator();
      continue;
    }
    QAction* item = menu_->addAction(text_of(entry.text));
    const std::string id(entry.id);
    item->setObjectName(QString::fromStdString(id));
    if (entry.kind == TrayEntryKind::Check) item->setCheckable(true);
    items_[id] = item;
    connect(item, &QAction::changed, this, &Tray::tell_changed);
    // The handler table points into actions_, so each click calls whatever callback is stored
    // there at that moment. An id missing from the table, or a callback that is empty, does
    // nothing.
    connect(item, &QAction::triggered, this, [this, id] {
      const std::map<std::string, std::function<void()>*> handlers{
          {"open", &actions_.open},     {"pick", &actions_.pick},     {"pause", &actions_.pause},
          {"login", &actions_.login},   {"update", &actions_.update}, {"quit", &actions_.quit},
      };
      if (auto it = handlers.find(id); it != handlers.end() && *it->second) (*it->second)();
    });
  }
  action("pause")->setChecked(paused);
  action("login")->setChecked(start_at_login);

  connect(menu_, &QMenu::aboutToShow, this, [this] {
    menu_open_ = true;
    tell_changed();
  });
  connect(menu_, &QMenu::aboutToHide, this, [this] {
    menu_open_ = false;
    tell_changed();
  });

  // Called directly because the setChecked calls above ran before the toggled handler was
  // connected.
  show_paused(paused);
  // The pause item's check mark follows every change of capture (tray,
  // Settings, start-up), so the icon follows the check mark.
  connect(action("pause"), &QAction::toggled, this, [this](bool on) { show_paused(on); });
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A left click opens the main window; the right button's menu is shown by
    // the tray itself.
    if (reason == QSystemTrayIcon::Trigger && actions_.open) actions_.open();
  });
  icon_->show();
}

// A QMenu can only take a QWidget as parent, and Tray is a plain QObject, so the menu is deleted
// here by hand.
Tray::~Tray() { delete menu_; }

QAction* Tray::action(const char* id) const {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.data();
}

std::shared_ptr<TrayCheckItem> Tray::pause_item() const { return std::make_shared<CheckItem>(action("pause")); }

std::shared_ptr<TrayTextItem> Tray::update_item() const { return std::make_shared<TextItem>(action("update")); }

void Tray::show_paused(bool paused) {
  paused_ = paused;
  // Both icons are built once, on the first call, and then shared by every later call.
  static const QIcon normal = program_icon();
  static const QIcon greyed = paused_icon();
  icon_->setIcon(paused ? greyed : normal);
  icon_->setToolTip(paused ? QStringLiteral("Lirra: saving clips is paused") : QString::fromLatin1(kTrayTooltip));
  tell_changed();
}

void Tray::tell_changed() {
  if (on_menu_changed) on_menu_changed();
  emit changed();
}

bool Tray::offers(const std::string& id) const {
  const QAction* item = action(id.c_str());
  return item && item->isVisible() && item->isEnabled();
}

void Tray::choose(const std::string& id) {
  // Uses the same visible-and-enabled test as offers, so a hidden or disabled entry is never
  // triggered.
  if (QAction* item = action(id.c_str()); item && item->isVisible() && item->isEnabled()) item->trigger();
}

void Tray::set_login_checked(bool checked) {
  if (QAction* item = action("login")) item->setChecked(checked);
}

void Tray::set_update_item_visible(bool visible) {
  if (QAction* item = action("update")) item->setVisible(visible);
}

Json Tray::describe() const {
  Json entries = Json::array();
  for (const QAction* item : menu_->actions()) {
    Json entry = Json::object();
    if (item->isSeparator()) {
      entry["kind"] = "separator";
    } else {
      entry["id"] = item->objectName().toStdString();
      entry["text"] = item->text().toStdString();
      entry["kind"] = item->isCheckable() ? "check" : "item";
      if (item->isCheckable()) entry["checked"] = item->isChecked();
      entry["enabled"] = item->isEnabled();
      entry["visible"] = item->isVisible();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace lirra
