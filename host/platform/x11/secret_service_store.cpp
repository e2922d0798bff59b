// The credential store on Linux desktops: the freedesktop Secret Service
// (GNOME Keyring, KWallet's bridge, KeePassXC …) through QtKeychain. The
// library's insecure fallback stays off, so a missing keyring is reported to
// the user instead of the identity landing in a plain file.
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

}  // namespace

SecretServiceStore::SecretServiceStore(std::string service) : service_(std::move(service)) {}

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
