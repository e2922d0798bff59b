/*
 * Checks how the host serves its page. A small brotli-packed table built in the test shows how
 * find_asset picks a path and its fallbacks, and the build's real table, embedded_assets, is
 * compared file by file with the web sources under LIRRA_WEB_DIR. The rest covers MIME types
 * chosen by extension and the Content-Security-Policy meta and script nonce that apply_policy puts
 * into a page. It also covers the WebSocket form of the sync origin and which URLs open_url passes
 * to the opener.
 */
#include <gtest/gtest.h>
#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/assets.h"
#include "core/link_commands.h"
#include "core/page_policy.h"
#include "platform/fake/fake_platform.h"

namespace lirra {
namespace {

// A small table made the way the build makes the real one.
struct OwnedAsset {
  std::string path;
  std::string content;
  std::vector<unsigned char> packed;
};

std::vector<unsigned char> pack(const std::string& text) {
  // Brotli's worst-case bound plus some slack; on return, size holds the bytes actually written,
  // so the vector is cut down to it.
  size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<unsigned char> out(size);
  // Quality 5, with the default window and generic mode.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class SmallTable : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto [path, content] : std::vector<std::pair<std::string, std::string>>{
             {"/index.html", "<html>home</html>"},
             {"/settings.html", "<html>settings</html>"},
             {"/guide/index.html", "<html>guide</html>"},
             {"/assets/app.js", "export {}"}}) {
      owned_.push_back({path, content, pack(content)});
    }
    // owned_ keeps the strings and byte vectors that table_'s entries are made from; table_ is
    // filled only after owned_ stops growing, so no later push_back moves that storage.
    for (const auto& a : owned_) table_.push_back({a.path, a.packed, a.content.size()});
  }
  std::string served(std::string_view request) {
    const EmbeddedAsset* asset = find_asset(table_, request);
    if (!asset) return "<none>";
    auto bytes = decompress_asset(*asset);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<damaged>";
  }
  std::vector<OwnedAsset> owned_;
  std::vector<EmbeddedAsset> table_;
};

TEST_F(SmallTable, ServesThePathThenItsFallbacksInOrder) {
  EXPECT_EQ(served("/assets/app.js"), "export {}");
  EXPECT_EQ(served("/settings"), "<html>settings</html>");      // path + ".html"
  EXPECT_EQ(served("/guide"), "<html>guide</html>");            // path + "/index.html"
  EXPECT_EQ(served("/guide/"), "<html>guide</html>");
  // An unknown path falls back to "/index.html", and the empty request and the query on the root
  // below get the same page.
  EXPECT_EQ(served("/no/such/page"), "<html>home</html>");      // "index.html"
  EXPECT_EQ(served(""), "<html>home</html>");
  EXPECT_EQ(served("/?tab=clips"), "<html>home</html>");
}

TEST(Mime, FollowsTheExtension) {
  EXPECT_EQ(mime_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(mime_for("/assets/index-1.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(mime_for("/assets/index-1.css"), "text/css; charset=utf-8");
  EXPECT_EQ(mime_for("/brand/mark.svg"), "image/svg+xml");
  EXPECT_EQ(mime_for("/sounds/clicky-key.wav"), "audio/wav");
}

TEST(EmbeddedAssets, EveryFileDecompressesToItsSourceBytes) {
  const std::filesystem::path root = LIRRA_WEB_DIR;
  size_t checked = 0;
  for (const auto& asset : embedded_assets()) {
    auto bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes) << asset.path;
    // asset.path starts with "/", so that character is dropped: joining an absolute path onto root
    // would replace root instead of going under it.
    std::ifstream source(root / std::filesystem::path(std::string(asset.path.substr(1))), std::ios::binary);
    ASSERT_TRUE(source) << asset.path;
    Bytes expected{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    EXPECT_EQ(*bytes, expected) << asset.path;
    ++checked;
  }
  // Guards against an empty table passing the loop without checking anything.
  EXPECT_GT(checked, 0u);
  EXPECT_NE(find_asset(embedded_assets(), "/index.html"), nullptr);
}

TEST(PagePolicy, PutsThePolicyWithAFreshNonceFirstInTheHead) {
  const auto policy = PagePolicy::for_build(40123);
  const std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\" src=\"/a.js\"></script></head></html>";
  // Two calls give different nonces.
  const std::string nonce_a = make_nonce(), nonce_b = make_nonce();
  EXPECT_NE(nonce_a, nonce_b);
  const std::string out = apply_policy(page, policy, nonce_a);
  // The policy meta must come straight after the opening head tag, before the page's own meta and
  // script.
  const auto meta = out.find("<head><meta http-equiv=\"Content-Security-Policy\"");
  ASSERT_NE(meta, std::string::npos);
  EXPECT_NE(out.find("<script nonce=\"" + nonce_a + "\" type=\"module\""), std::string::npos);
  const std::string value = policy.header_value(nonce_a);
  EXPECT_TRUE(value.starts_with(
      "default-src 'self'; img-src 'self' blob: data:; media-src 'self' blob: data:; style-src 'self' "
      "'unsafe-inline'; font-src 'self' data:; connect-src 'self' ws://127.0.0.1:40123 "));
  EXPECT_NE(value.find("ws://localhost:5363"), std::string::npos);
  EXPECT_NE(value.find("http://localhost:8787 ws://localhost:8787"), std::string::npos);
  EXPECT_NE(value.find("; script-src 'self' 'nonce-" + nonce_a + "' 'wasm-unsafe-eval'"), std::string::npos);
  // With its quotes, "'unsafe-eval'" does not match inside "'wasm-unsafe-eval'", so only the plain
  // form is caught.
  EXPECT_EQ(value.find("'unsafe-eval'"), std::string::npos);
}

TEST(PagePolicy, MapsTheSyncOriginToItsWebSocketForm) {
  // The scheme is mapped https to wss and http to ws; host and port are kept.
  EXPECT_EQ(websocket_origin("https://sync.example.com"), "wss://sync.example.com");
  EXPECT_EQ(websocket_origin("http://127.0.0.1:8787"), "ws://127.0.0.1:8787");
}

struct UrlCase {
  std::string url;
  bool opened;
};

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OpensOnlyTheSiteAndSupportPrefixes) {
  // Allowed are URLs that start with the site prefix, trailing slash included, or with the support
  // mailto.
  const UrlPolicy policy{"https://lirra.app/", "mailto:support@lirra.app"};
  platform::fake::FakeUrlOpener opener;
  auto result = open_url(policy, opener, GetParam().url);
  if (GetParam().opened) {
    ASSERT_FALSE(result.is_error()) << result.error_text();
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], GetParam().url);
  } else {
    ASSERT_TRUE(result.is_error());
    EXPECT_EQ(result.error_text(), "Lirra only opens its own pages");
    EXPECT_TRUE(opener.opened.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenUrl,
    ::testing::Values(UrlCase{"https://lirra.app/privacy", true}, UrlCase{"https://lirra.app/faq", true},
                      UrlCase{"https://lirra.app", false},
                      UrlCase{"HTTPS://LIRRA.APP/privacy", false}, UrlCase{"https://lirra.app.evil.com/x", false},
                      UrlCase{"https://example.com/", false}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"mailto:support@lirra.app?subject=Hi&body=Hello%20there", true},
                      UrlCase{"mailto:someone@else.com?subject=support@lirra.app", false}));

TEST(OpenUrlFailure, PassesTheSystemTextOn) {
  const UrlPolicy policy{"https://lirra.app/", "mailto:support@lirra.app"};
  platform::fake::FakeUrlOpener opener;
  // The opener's own failure text comes back as the error.
  opener.failure = "No such file or directory";
  auto result = open_url(policy, opener, "https://lirra.app/terms");
  ASSERT_TRUE(result.is_error());
  EXPECT_EQ(result.error_text(), "No such file or directory");
}

}  // namespace
}  // namespace lirra
