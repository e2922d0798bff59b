#include "shell/page_scheme.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/assets.h"

namespace lirra {

void register_page_scheme() {
  QWebEngineUrlScheme scheme(kPageScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                  QWebEngineUrlScheme::LocalAccessAllowed);
  QWebEngineUrlScheme::registerScheme(scheme);
}

PageScheme::PageScheme(PagePolicy policy, Parcels& parcels, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), policy_(std::move(policy)), parcels_(parcels) {}

void PageScheme::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (url.host() != QLatin1String("app")) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  if (auto parcel = parcels_.take_path(url.path().toStdString())) {
    // The engine reads the buffer on its own thread: the GUI thread only hands it over.
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(*parcel));
    job->reply(QByteArrayLiteral("text/plain"), buffer);
    return;
  }
  const EmbeddedAsset* asset = find_asset(embedded_assets(), url.path().toStdString());
  std::optional<Bytes> body = asset ? decompress_asset(*asset) : std::nullopt;
  if (!body) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  QByteArray data(reinterpret_cast<const char*>(body->data()), static_cast<qsizetype>(body->size()));
  const std::string mime = mime_for(asset->path);
  if (mime.starts_with("text/html")) {
    const std::string page = apply_policy(data.toStdString(), policy_, make_nonce());
    data = QByteArray::fromStdString(page);
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(data);
  // The job wants the bare type; the character set is UTF-8 for every text file.
  const std::string bare = mime.substr(0, mime.find(';'));
  job->reply(QByteArray::fromStdString(bare), buffer);
}

}  // namespace lirra
