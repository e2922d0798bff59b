// The credential store on Linux desktops: the freedesktop Secret Service
// (GNOME Keyring, KWallet's bridge, KeePassXC …) through QtKeychain. The
// library's insecure fallback stays off, so a missing keyring is reported to
// the user instead of the identity landing in a plain file.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QString>
#include <qt6keychain/keychain.h>

#include "platform/x11/secret_service_store.h"

namespace lirra::platform::x11 {

namespace {

CredentialFailure failure_of(const QKeychain::Job& job) {
  using Kind = CredentialFailure::Kind;
  Kind kind = Kind::Other;
  switch (job.error()) {
    case QKeychain::EntryNotFound: kind = Kind::Missing; break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
    case QKeychain::NotImplemented: kind = Kind::Unavailable; break;
    default: break;
  }
  std::string text = job.errorString().toStdString();
  if (text.empty()) text = "The system keyring did not answer";
  return {kind, text};
}

// Runs a job to its end. The commands that call this run one at a time on
// the UI thread; the Secret Service answers over D-Bus within milliseconds,
// or at once with an error when no keyring service runs.
void finish(QKeychain::Job& job) {
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

constexpr const char* kSecrets = "org.freedesktop.secrets";
constexpr const char* kSecretsPath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
// A keyring that hangs must not hold the UI thread for long.
constexpr int kAskTimeoutMs = 3000;

// Runs the callback when the service appears on the bus or a collection of
// it changes (unlocking one is such a change).
class KeyringWatch final : public QObject {
  Q_OBJECT
 public:
  explicit KeyringWatch(std::function<void()> on_change)
      : on_change_(std::move(on_change)),
        names_(QString::fromLatin1(kSecrets), QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration) {
    connect(&names_, &QDBusServiceWatcher::serviceRegistered, this, &KeyringWatch::changed);
    // Signals of whichever process owns the name, now or later.
    QDBusConnection::sessionBus().connect(QString::fromLatin1(kSecrets), QString::fromLatin1(kSecretsPath),
                                          QString::fromLatin1(kServiceInterface), QStringLiteral("CollectionChanged"),
                                          this, SLOT(collection_changed(QDBusObjectPath)));
  }

 public slots:
  void collection_changed(const QDBusObjectPath&) { changed(); }

 private:
  void changed() {
    if (on_change_) on_change_();
  }
  std::function<void()> on_change_;
  QDBusServiceWatcher names_;
};

// The store's own words for a locked keyring.
constexpr const char* kLockedText = "The keyring is locked";

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

SecretServiceStore::~SecretServiceStore() = default;

std::optional<CredentialFailure> SecretServiceStore::closed() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // No Secret Service running: whatever backend the library finds answers
  // for itself, as every read and write does.
  if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kSecrets)))
    return std::nullopt;
  QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kSecrets), QString::fromLatin1(kSecretsPath),
                                                   QString::fromLatin1(kServiceInterface), QStringLiteral("ReadAlias"));
  ask << QStringLiteral("default");
  const QDBusReply<QDBusObjectPath> alias = bus.call(ask, QDBus::Block, kAskTimeoutMs);
  // No default collection yet: the first write makes one.
  if (!alias.isValid() || alias.value().path() == QLatin1String("/")) return std::nullopt;
  QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kSecrets), alias.value().path(),
                                                   QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QString::fromLatin1(kCollectionInterface) << QStringLiteral("Locked");
  const QDBusReply<QDBusVariant> locked = bus.call(get, QDBus::Block, kAskTimeoutMs);
  if (locked.isValid() && locked.value().variant().toBool())
    return CredentialFailure{CredentialFailure::Kind::Unavailable, kLockedText};
  return std::nullopt;
}

void SecretServiceStore::watch(std::function<void()> on_change) { watch_ = std::make_unique<KeyringWatch>(std::move(on_change)); }

std::variant<std::string, CredentialFailure> SecretServiceStore::read(const std::string& user) {
  QKeychain::ReadPasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(user));
  finish(job);
  if (job.error() != QKeychain::NoError) return failure_of(job);
  return job.textData().toStdString();
}

std::optional<CredentialFailure> SecretServiceStore::write(const std::string& user, const std::string& secret) {
  QKeychain::WritePasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(user));
  job.setTextData(QString::fromStdString(secret));
  finish(job);
  if (job.error() != QKeychain::NoError) return failure_of(job);
  return std::nullopt;
}

std::optional<CredentialFailure> SecretServiceStore::remove(const std::string& user) {
  QKeychain::DeletePasswordJob job(QString::fromStdString(service_));
  job.setKey(QString::fromStdString(user));
  finish(job);
  if (job.error() != QKeychain::NoError) return failure_of(job);
  return std::nullopt;
}

}  // namespace lirra::platform::x11

#include "secret_service_store.moc"
