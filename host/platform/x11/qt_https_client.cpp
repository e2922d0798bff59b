#include "platform/x11/qt_https_client.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace lirra::platform::x11 {

namespace {

// A server that stops sending for this long has gone away.
constexpr int kSilenceLimitMs = 30000;
constexpr int kStopPollMs = 100;

// The system's certificate store, as OpenSSL programs on Linux define it: the
// distribution's certificates, plus those that SSL_CERT_FILE and SSL_CERT_DIR
// name (how a machine's administrator, or a test run, adds its own
// authorities). Qt reads only the distribution's folders by itself.
QSslConfiguration system_store() {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  QList<QSslCertificate> added;
  const QString file = qEnvironmentVariable("SSL_CERT_FILE");
  if (!file.isEmpty()) added += QSslCertificate::fromPath(file, QSsl::Pem);
  for (const QString& dir : qEnvironmentVariable("SSL_CERT_DIR").split(':', Qt::SkipEmptyParts))
    added += QSslCertificate::fromPath(dir + QStringLiteral("/*"), QSsl::Pem, QSslCertificate::PatternSyntax::Wildcard);
  // A list set by hand ends Qt's loading of the distribution's certificates on
  // demand, so they are read in full first.
  if (!added.isEmpty()) config.setCaCertificates(QSslConfiguration::systemCaCertificates() + added);
  return config;
}

}  // namespace

std::variant<HttpsReply, std::string> QtHttpsClient::get(const std::string& url, const std::string& accept,
                                                         std::size_t max_bytes) {
  if (stopped_) return std::string("the program is closing");
  const QUrl address(QString::fromStdString(url));
  if (address.scheme() != QLatin1String("https")) return std::string("not an HTTPS address");

  // The loop first: it gives this thread the event dispatcher that the
  // network classes need.
  QEventLoop loop;
  QNetworkAccessManager network;
  QNetworkRequest request(address);
  request.setRawHeader("Accept", QByteArray::fromStdString(accept));
  // Redirects may move to another HTTPS address, never down to plain HTTP.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  request.setTransferTimeout(kSilenceLimitMs);
  request.setSslConfiguration(system_store());

  QNetworkReply* reply = network.get(request);
  QByteArray body;
  bool too_long = false;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    body += reply->readAll();
    if (static_cast<std::size_t>(body.size()) > max_bytes) {
      too_long = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (stopped_) reply->abort();
  });
  poll.start(kStopPollMs);
  if (!reply->isFinished()) loop.exec();
  poll.stop();
  if (!too_long) body += reply->readAll();

  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QString problem = reply->errorString();
  const bool failed = reply->error() != QNetworkReply::NoError;
  reply->deleteLater();
  if (too_long) return std::string("the answer is too long");
  if (stopped_) return std::string("the program is closing");
  // A server error still has a status, which the caller judges; no status
  // means no answer at all (no connection, a certificate that is not trusted).
  if (status == 0) return failed ? problem.toStdString() : std::string("no HTTP answer");
  if (static_cast<std::size_t>(body.size()) > max_bytes) return std::string("the answer is too long");
  return HttpsReply{status, Bytes(body.begin(), body.end())};
}

}  // namespace lirra::platform::x11
