/*
 * Serves files of the embedded web app from a table of Brotli-compressed entries. find_asset maps
 * a request path to an entry. mime_for derives the content type from the entry's path, and
 * decompress_asset expands its bytes.
 */
#include "core/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace lirra {

namespace {

const EmbeddedAsset* lookup(std::span<const EmbeddedAsset> table, std::string_view path) {
  for (const auto& asset : table)
    if (asset.path == path) return &asset;
  return nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path) {
  std::string path(request_path);
  // Query and fragment never name a file.
  if (auto cut = path.find_first_of("?#"); cut != std::string::npos) path.resize(cut);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  // The first hit wins. For "/docs/?x=1" the candidates are "/docs/", "/docs.html",
  // "/docs/index.html", then "/index.html", so a path the table lacks falls back to the start
  // page.
  for (const std::string& candidate : {path, trimmed + ".html", trimmed + "/index.html", std::string("/index.html")})
    if (const auto* found = lookup(table, candidate)) return found;
  return nullptr;
}

std::string mime_for(std::string_view path) {
  static const std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".wav", "audio/wav"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // A case-sensitive suffix match, where the first listed match wins. An unknown extension is
  // served as opaque bytes.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

std::optional<Bytes> decompress_asset(const EmbeddedAsset& asset) {
  // The buffer is exactly the recorded size. Data that expands to more fails the decoder, and data
  // that expands to less fails the size check.
  Bytes out(asset.size);
  size_t decoded = out.size();
  const auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded, out.data());
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) return std::nullopt;
  return out;
}

}  // namespace lirra
