#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/json.h"

namespace lirra {

// One file of the embedded web app: its path ("/index.html") and its bytes
// compressed with Brotli.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t size;  // uncompressed
};

// The generated table of every file of the built web app.
std::span<const EmbeddedAsset> embedded_assets();

struct ServedAsset {
  std::string path;  // the file that was found
  std::string mime;
  Bytes body;
};

// Looks a request path up the way the page host does: the path, the path plus
// ".html", the path plus "/index.html", then "index.html" itself.
const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view request_path);

std::string mime_for(std::string_view path);

// Brotli decompression of one table entry; nullopt when the data is damaged.
std::optional<Bytes> decompress_asset(const EmbeddedAsset& asset);

}  // namespace lirra
