// The portal clients against the real thing: KWin 5.27 running headless with
// xdg-desktop-portal and its KDE backend on a private session bus
// (run_in_kwin.sh starts them). What a user does by hand is done the way the
// desktop does it: a shortcut press is KWin's own kglobalaccel invoking the
// action, as it does when the keys are pressed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/freedesktop/portal_global_shortcut.h"
#include "platform/freedesktop/portal_key_injector.h"
#include "platform/tray_host.h"

namespace lirra::platform::freedesktop {
namespace {

// Serves events until `done` holds or the deadline passes.
bool wait_for(const std::function<bool()>& done, int deadline_ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > deadline_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  return true;
}

QDBusMessage kglobalaccel(const QString& path, const QString& interface, const QString& method, const QVariantList& args) {
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.kglobalaccel"), path, interface, method);
  call.setArguments(args);
  return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// The keys KWin holds for the portal session's Quick Pick action, as Qt key
// codes; empty while the action is unknown.
QList<int> held_keys() {
  const QStringList action{QStringLiteral("lirra"), QStringLiteral("quick-pick"), QString(), QString()};
  const QDBusMessage reply = kglobalaccel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                          QStringLiteral("shortcut"), {action});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QList<int>>(reply.arguments().first());
}

// What KWin does when the user presses the bound keys.
bool press_quick_pick_keys() {
  const QDBusMessage reply = kglobalaccel(QStringLiteral("/component/lirra"), QStringLiteral("org.kde.kglobalaccel.Component"),
                                          QStringLiteral("invokeShortcut"), {QStringLiteral("quick-pick")});
  return reply.type() == QDBusMessage::ReplyMessage;
}

TEST(KWinPortals, OffersGlobalShortcutsAndRemoteDesktop) {
  EXPECT_TRUE(PortalGlobalShortcut::available());
  EXPECT_TRUE(PortalKeyInjector::available());
}

TEST(KWinPortals, TheQuickPickShortcutIsRegisteredWithItsKeysAndEachPressArrivesOnce) {
  PortalGlobalShortcut shortcut;
  int presses = 0;
  shortcut.set_on_press([&] { ++presses; });
  ASSERT_TRUE(shortcut.register_shortcut(Accelerator{true, false, true, false, "V"}));
  // KDE 5.27 registers what CreateSession carried: the action exists with
  // the preferred keys, under the session token's component.
  const int control_shift_v = Qt::CTRL | Qt::SHIFT | Qt::Key_V;
  ASSERT_TRUE(wait_for([] { return !held_keys().isEmpty(); })) << "KWin never learnt of the Quick Pick action";
  EXPECT_EQ(held_keys().value(0), control_shift_v);

  ASSERT_TRUE(press_quick_pick_keys());
  ASSERT_TRUE(wait_for([&] { return presses == 1; }));
  ASSERT_TRUE(press_quick_pick_keys());
  ASSERT_TRUE(wait_for([&] { return presses == 2; }));
  // No stray third press comes after a short while of serving events.
  wait_for([&] { return presses > 2; }, 500);
  EXPECT_EQ(presses, 2);

  // The user moves the action to Control+Alt+P in the desktop's settings
  // (here: kglobalaccel's setForeignShortcut, as System Settings does); the
  // program registers again, as a changed shortcut in Settings does: the
  // user's keys stay, and presses still arrive. (One process holds one
  // session for its run: KDE 5.27 stops passing on presses of a session
  // closed and made again under the same token on the same connection.)
  const QStringList action{QStringLiteral("lirra"), QStringLiteral("quick-pick"), QString(), QString()};
  const int control_alt_p = Qt::CTRL | Qt::ALT | Qt::Key_P;
  const QDBusMessage set = kglobalaccel(QStringLiteral("/kglobalaccel"), QStringLiteral("org.kde.KGlobalAccel"),
                                        QStringLiteral("setForeignShortcut"),
                                        {action, QVariant::fromValue(QList<int>{control_alt_p})});
  ASSERT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
  ASSERT_TRUE(wait_for([&] { return held_keys().value(0) == control_alt_p; }));
  shortcut.unregister_all();
  ASSERT_TRUE(shortcut.register_shortcut(Accelerator{true, false, true, false, "V"}));
  ASSERT_TRUE(press_quick_pick_keys());
  ASSERT_TRUE(wait_for([&] { return presses == 3; }));
  EXPECT_EQ(held_keys().value(0), control_alt_p);

  // Given back: presses no longer reach the program.
  shortcut.unregister_all();
  ASSERT_TRUE(press_quick_pick_keys());
  wait_for([&] { return presses > 3; }, 1000);
  EXPECT_EQ(presses, 3);
}

TEST(KWinPortals, TypesControlVIntoAWaylandWindowWithoutHoldingUpTheCallersThread) {
  QProcess window;
  window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  window.start(QString::fromUtf8(LIRRA_KEY_WINDOW), {});
  ASSERT_TRUE(window.waitForStarted());
  QByteArray said;
  auto heard = [&](const QByteArray& line) {
    said += window.readAllStandardOutput();
    return said.contains(line);
  };
  ASSERT_TRUE(wait_for([&] { return heard("focused"); })) << said.toStdString();

  PortalKeyInjector injector;
  // The paste task types from a worker; the UI thread keeps serving events
  // meanwhile (here: this loop), which is what lets the program answer the
  // target's clipboard requests as the keys land.
  std::atomic<int> outcome{-1};
  std::thread worker([&] { outcome = injector.type_paste_shortcut() ? 1 : 0; });
  const bool typed = wait_for([&] { return outcome.load() != -1; }, 60000);
  worker.join();
  ASSERT_TRUE(typed);
  EXPECT_EQ(outcome.load(), 1);
  EXPECT_TRUE(wait_for([&] { return heard("key V control"); })) << said.toStdString();

  // The same session serves the next paste: no second approval.
  said.clear();
  outcome = -1;
  std::thread again([&] { outcome = injector.type_paste_shortcut() ? 1 : 0; });
  wait_for([&] { return outcome.load() != -1; }, 60000);
  again.join();
  EXPECT_EQ(outcome.load(), 1);
  EXPECT_TRUE(wait_for([&] { return heard("key V control"); })) << said.toStdString();
  window.kill();
  window.waitForFinished();
}

TEST(KWinPortals, NoTrayHostRunsOnABareCompositor) {
  // KWin alone hosts no StatusNotifierItems (Plasma's panel does).
  EXPECT_FALSE(tray_host_present());
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A stand-in watcher on the bus is seen at once.
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
  EXPECT_TRUE(tray_host_present());
  bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  EXPECT_FALSE(tray_host_present());
}

}  // namespace
}  // namespace lirra::platform::freedesktop

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
