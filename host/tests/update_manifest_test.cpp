/*
 * Checks how a release manifest in JSON becomes the one installer this copy should fetch, and how
 * malformed manifests are refused. platform_keys builds the ordered list of platform entries to
 * look for, and parse_release_manifest returns either a Release or an error string. Table-driven
 * cases cover Windows installer kinds, accepted Linux manifests and rejected ones. is_rfc3339 is
 * checked on its own for the pub_date format, and a Release is round-tripped through JSON.
 */
#include <gtest/gtest.h>

#include "core/update/release_manifest.h"

namespace lirra::update {
namespace {

// Linux copies take only the tar kind, so their list is the tar key followed by the plain
// system-and-processor key.
const std::vector<std::string> kKeys = platform_keys("linux", "x86_64", {"tar"});

const std::vector<std::string> kWindowsKeys = platform_keys("windows", "x86_64", {"nsis", "msi"});

// Kinds are tried in the order passed, and the plain key always comes last as the fallback; for
// Windows the nsis entry outranks msi.
TEST(PlatformKeys, preferTheArchiveKindThenThePlainKey) {
  EXPECT_EQ(kKeys, (std::vector<std::string>{"linux-x86_64-tar", "linux-x86_64"}));
  EXPECT_EQ(kWindowsKeys, (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64-msi", "windows-x86_64"}));
}

// Which of a release's Windows installers a Windows copy fetches; nullptr: none.
struct WindowsCase {
  const char* name;
  // The JSON object spliced in as the manifest's "platforms" value; every case shares version
  // 0.1.2.
  const char* platforms;
  // The URL the parse must choose; a null pointer means the parse must fail.
  const char* url;
};

class WindowsManifest : public ::testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsManifest, takesTheBestInstallerKindOffered) {
  // Wraps the case's platforms object into a complete manifest, so each case varies only the
  // entries offered.
  const std::string body = std::string(R"({"version":"0.1.2","platforms":)") + GetParam().platforms + "}";
  auto parsed = parse_release_manifest(body, kWindowsKeys);
  // With no expected URL only the error alternative is checked, not its wording.
  if (!GetParam().url) {
    EXPECT_TRUE(std::holds_alternative<std::string>(parsed));
    return;
  }
  // Streaming the error string makes a failed parse show the parser's own reason; it is only read
  // when the assertion fails.
  ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << std::get<std::string>(parsed);
  EXPECT_EQ(std::get<Release>(parsed).url, GetParam().url);
  // Each fixture signature is "sig of " plus its own URL, so a match proves url and signature came
  // from the same entry rather than being mixed across keys.
  EXPECT_EQ(std::get<Release>(parsed).signature, std::string("sig of ") + GetParam().url);
}

// The last case expects failure although the msi entry is signed: the top-ranked entry present is
// used as found, and its missing signature fails the parse instead of falling back to msi. Keys
// for another processor or an unlisted kind such as msix are never in the list, so they count as
// absent.
INSTANTIATE_TEST_SUITE_P(
    Table, WindowsManifest,
    ::testing::Values(
        WindowsCase{"nsisBeforeMsiAndPlain",
                    R"({"windows-x86_64":{"url":"https://d/p.exe","signature":"sig of https://d/p.exe"},
                        "windows-x86_64-msi":{"url":"https://d/m.msi","signature":"sig of https://d/m.msi"},
                        "windows-x86_64-nsis":{"url":"https://d/n.exe","signature":"sig of https://d/n.exe"}})",
                    "https://d/n.exe"},
        WindowsCase{"msiBeforePlain",
                    R"({"windows-x86_64":{"url":"https://d/p.exe","signature":"sig of https://d/p.exe"},
                        "windows-x86_64-msi":{"url":"https://d/m.msi","signature":"sig of https://d/m.msi"}})",
                    "https://d/m.msi"},
        WindowsCase{"plainWhenNoKindIsNamed",
                    R"({"linux-x86_64-tar":{"url":"https://d/l.tar.gz","signature":"sig of https://d/l.tar.gz"},
                        "windows-x86_64":{"url":"https://d/p.exe","signature":"sig of https://d/p.exe"}})",
                    "https://d/p.exe"},
        WindowsCase{"msiOnly",
                    R"({"windows-x86_64-msi":{"url":"https://d/m.msi","signature":"sig of https://d/m.msi"}})",
                    "https://d/m.msi"},
        WindowsCase{"linuxOnly",
                    R"({"linux-x86_64-tar":{"url":"https://d/l.tar.gz","signature":"sig of https://d/l.tar.gz"}})",
                    nullptr},
        WindowsCase{"otherProcessorOnly",
                    R"({"windows-aarch64-nsis":{"url":"https://d/a.exe","signature":"sig of https://d/a.exe"}})",
                    nullptr},
        WindowsCase{"unknownKindOnly",
                    R"({"windows-x86_64-msix":{"url":"https://d/x.msix","signature":"sig of https://d/x.msix"}})",
                    nullptr},
        WindowsCase{"bestKindWithoutSignature",
                    R"({"windows-x86_64-nsis":{"url":"https://d/n.exe"},
                        "windows-x86_64-msi":{"url":"https://d/m.msi","signature":"sig of https://d/m.msi"}})",
                    nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// One accepted manifest with the URL and signature it must yield for a Linux x86_64 copy that
// takes tar archives.
struct GoodCase {
  const char* name;
  const char* body;
  const char* url;
  const char* signature;
};

class GoodManifest : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodManifest, yieldsTheInstallerForThisPlatform) {
  // All good cases parse against kKeys, so only linux-x86_64-tar and linux-x86_64 entries can
  // match.
  auto parsed = parse_release_manifest(GetParam().body, kKeys);
  ASSERT_TRUE(std::holds_alternative<Release>(parsed)) << std::get<std::string>(parsed);
  const auto& release = std::get<Release>(parsed);
  EXPECT_EQ(release.version, "0.1.2");
  EXPECT_EQ(release.url, GetParam().url);
  EXPECT_EQ(release.signature, GetParam().signature);
}

// A manifest with no platforms object falls back to its top-level url and signature, but once
// platforms is present the matching entry wins over the top-level pair; notes and pub_date are
// accepted when well formed.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodManifest,
    ::testing::Values(
        GoodCase{"topLevel", R"({"version":"0.1.2","url":"https://d.example/a.tar.gz","signature":"S"})",
                 "https://d.example/a.tar.gz", "S"},
        GoodCase{"plainKey",
                 R"({"version":"0.1.2","platforms":{"windows-x86_64":{"url":"https://d.example/w.exe","signature":"W"},
                     "linux-x86_64":{"url":"https://d.example/l.tar.gz","signature":"L"}}})",
                 "https://d.example/l.tar.gz", "L"},
        GoodCase{"kindKeyPreferred",
                 R"({"version":"0.1.2","platforms":{"linux-x86_64":{"url":"https://d.example/l","signature":"L"},
                     "linux-x86_64-tar":{"url":"https://d.example/t","signature":"T"}}})",
                 "https://d.example/t", "T"},
        GoodCase{"everyKey",
                 R"({"version":"0.1.2","notes":"Faster","pub_date":"2026-12-01T09:30:00.5+01:00",
                     "platforms":{"linux-x86_64-tar":{"url":"https://d.example/t","signature":"T"}}})",
                 "https://d.example/t", "T"},
        GoodCase{"platformsBeatTopLevel",
                 R"({"version":"0.1.2","url":"https://d.example/top","signature":"X",
                     "platforms":{"linux-x86_64":{"url":"https://d.example/l","signature":"L"}}})",
                 "https://d.example/l", "L"}),
    [](const auto& info) { return std::string(info.param.name); });

// One manifest that must be rejected when parsed against kKeys.
struct BadCase {
  const char* name;
  const char* body;
};

class BadManifest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadManifest, isAnError) {
  // Only the error alternative is asserted; the message text is not part of what these cases
  // check.
  EXPECT_TRUE(std::holds_alternative<std::string>(parse_release_manifest(GetParam().body, kKeys)));
}

// Rejections cover a version that is missing, not a string or not three-part semantic; a missing
// or empty signature; a missing url; platforms that is not an object; platforms with no entry from
// kKeys even when a top-level url exists; an unlisted kind such as deb; pub_date or notes of the
// wrong type or format; and a url that is not https.
INSTANTIATE_TEST_SUITE_P(
    Table, BadManifest,
    ::testing::Values(
        BadCase{"notJson", "version 0.1.2"}, BadCase{"notAnObject", R"(["0.1.2"])"},
        BadCase{"noVersion", R"({"url":"https://d.example/a","signature":"S"})"},
        BadCase{"versionNotSemantic", R"({"version":"0.1","url":"https://d.example/a","signature":"S"})"},
        BadCase{"versionNumber", R"({"version":2,"url":"https://d.example/a","signature":"S"})"},
        BadCase{"missingSignature", R"({"version":"0.1.2","url":"https://d.example/a"})"},
        BadCase{"emptySignature", R"({"version":"0.1.2","url":"https://d.example/a","signature":""})"},
        BadCase{"missingUrl", R"({"version":"0.1.2","signature":"S"})"},
        BadCase{"platformMissingSignature",
                R"({"version":"0.1.2","platforms":{"linux-x86_64":{"url":"https://d.example/a"}}})"},
        BadCase{"otherPlatformsOnly",
                R"({"version":"0.1.2","url":"https://d.example/a","signature":"S",
                    "platforms":{"windows-x86_64":{"url":"https://d.example/w","signature":"W"}}})"},
        BadCase{"debianPackageOnly",
                R"({"version":"0.1.2","platforms":{"linux-x86_64-deb":{"url":"https://d.example/d","signature":"D"}}})"},
        BadCase{"platformsNotObject", R"({"version":"0.1.2","platforms":[]})"},
        BadCase{"badPubDate", R"({"version":"0.1.2","pub_date":"yesterday","url":"https://d.example/a","signature":"S"})"},
        BadCase{"pubDateNotString", R"({"version":"0.1.2","pub_date":1,"url":"https://d.example/a","signature":"S"})"},
        BadCase{"notesNotString", R"({"version":"0.1.2","notes":{},"url":"https://d.example/a","signature":"S"})"},
        BadCase{"plainHttp", R"({"version":"0.1.2","url":"http://d.example/a","signature":"S"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Accepted forms include lowercase separators, a leap second, a valid leap day, fractional seconds
// and a numeric offset written with a colon.
TEST(Rfc3339, acceptsTimesAndRefusesNearMisses) {
  for (const char* good : {"2026-12-01T09:30:00Z", "2026-12-01t09:30:00z", "2024-02-29T23:59:60+14:00",
                           "2026-12-01T09:30:00.123456-05:30"})
    EXPECT_TRUE(is_rfc3339(good)) << good;
  // Each refused string differs from a valid timestamp in one way: no time, a space instead of T,
  // no zone, month or hour out of range, a leap day in a non-leap year, a dot without digits, an
  // offset without colon, trailing whitespace, or a two-digit year.
  for (const char* bad : {"2026-12-01", "2026-12-01 09:30:00Z", "2026-12-01T09:30:00", "2026-13-01T09:30:00Z",
                          "2025-02-29T09:30:00Z", "2026-12-01T24:00:00Z", "2026-12-01T09:30:00.Z",
                          "2026-12-01T09:30:00+0100", "2026-12-01T09:30:00Z ", "26-12-01T09:30:00Z"})
    EXPECT_FALSE(is_rfc3339(bad)) << bad;
}

TEST(ReleaseJson, keepsEveryFieldThroughThePendingUpdate) {
  // Fields in order are version, url, signature, notes and pub_date; all values are distinct, so a
  // swapped field would be caught.
  Release release{"0.1.2", "https://d.example/a", "S", "notes", "2026-12-01T09:30:00Z"};
  const Release back = release_from_json(release_to_json(release));
  EXPECT_EQ(back.version, release.version);
  EXPECT_EQ(back.url, release.url);
  EXPECT_EQ(back.signature, release.signature);
  EXPECT_EQ(back.notes, release.notes);
  EXPECT_EQ(back.pub_date, release.pub_date);
}

}  // namespace
}  // namespace lirra::update
