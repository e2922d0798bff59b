#include "shell/page_scheme.h"

#include <algorithm>
#include <cstring>

#include <QBuffer>
#include <QUrlQuery>
#include <QIODevice>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "core/assets.h"
#include "core/sync_server.h"

namespace lirra {
namespace {

// A parcel handed to the engine as it is. Copying a picture's 20 MB of text
// into a QByteArray first cost the GUI thread tens of milliseconds, most of
// it faulting in fresh pages; the engine copies out of this in chunks.
class ParcelDevice : public QIODevice {
 public:
  ParcelDevice(std::string text, QObject* parent) : QIODevice(parent), text_(std::move(text)) {
    open(QIODevice::ReadOnly);
  }
  bool isSequential() const override { return false; }
  qint64 size() const override { return static_cast<qint64>(text_.size()); }

 protected:
  qint64 readData(char* data, qint64 max) override {
    const auto at = static_cast<std::size_t>(pos());
    if (at >= text_.size()) return -1;
    const auto count = std::min(text_.size() - at, static_cast<std::size_t>(max));
    std::memcpy(data, text_.data() + at, count);
    return static_cast<qint64>(count);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  std::string text_;
};

}  // namespace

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
  // The hidden frame that tests a sync server before Settings stores it.
  if (url.path() == QLatin1String("/server-check")) {
    const QString target = QUrlQuery(url).queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded);
    auto page = server_check_page(target.toStdString(), make_nonce());
    if (!page) {
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto* buffer = new QBuffer(job);
    buffer->setData(QByteArray::fromStdString(*page));
    job->reply(QByteArrayLiteral("text/html"), buffer);
    return;
  }
  if (auto parcel = parcels_.take_path(url.path().toStdString())) {
    job->reply(QByteArrayLiteral("text/plain"), new ParcelDevice(std::move(*parcel), job));
    return;
  }
  const EmbeddedAsset* asset = find_asset(embedded_assets(), url.path().toStdString());
  QByteArray data = asset ? unpacked(*asset) : QByteArray();
  if (data.isNull()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const std::string mime = mime_for(asset->path);
  if (mime.starts_with("text/html")) {
    const std::string page = apply_policy(data.toStdString(), policy_, make_nonce());
    data = QByteArray::fromStdString(page);
  }
  auto* buffer = new QBuffer(job);
  buffer->setData(data);  // shares the kept bytes, no copy
  // The job wants the bare type; the character set is UTF-8 for every text file.
  const std::string bare = mime.substr(0, mime.find(';'));
  job->reply(QByteArray::fromStdString(bare), buffer);
}

QByteArray PageScheme::unpacked(const EmbeddedAsset& asset) {
  const QString key = QString::fromUtf8(asset.path.data(), static_cast<qsizetype>(asset.path.size()));
  if (auto kept = unpacked_.constFind(key); kept != unpacked_.cend()) return *kept;
  const std::optional<Bytes> body = decompress_asset(asset);
  if (!body) return {};
  // An empty file is kept as an empty, not a null, array: found, with no bytes.
  QByteArray data(reinterpret_cast<const char*>(body->data()), static_cast<qsizetype>(body->size()));
  if (data.isNull()) data = QByteArray("", 0);
  unpacked_.insert(key, data);
  return data;
}

}  // namespace lirra
