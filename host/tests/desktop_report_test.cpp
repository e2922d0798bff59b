/*
 * Checks how session facts become what the page shows. desktop_family classifies the session,
 * bindsym_line turns an accelerator into a sway-style config line, and desktop_report builds a
 * JSON report with session, family, shortcutCommand and one capabilities entry per id. facts_of
 * builds the input and capability looks up one entry, so each table row names the facts, the live
 * shortcut state, the capability id, and what its mechanism and remedy must hold.
 */
#include <gtest/gtest.h>

#include "core/desktop_report.h"

namespace lirra {
namespace {

using platform::SessionFacts;

// Fills only the five string fields; the protocol flags keep whatever SessionFacts gives by
// default, and the family test sets them itself.
SessionFacts facts_of(const std::string& session, const std::string& desktop, const std::string& capture,
                      const std::string& shortcut, const std::string& paste) {
  SessionFacts facts;
  facts.session = session;
  facts.desktop = desktop;
  facts.capture_mechanism = capture;
  facts.shortcut_mechanism = shortcut;
  facts.paste_mechanism = paste;
  return facts;
}

// Returns the matching entry; when none matches it records a failure and returns a reference to a
// static empty Json, since a reference to a local would dangle.
const Json& capability(const Json& report, const std::string& id) {
  for (const Json& entry : report["capabilities"])
    if (entry["id"] == id) return entry;
  static const Json none;
  ADD_FAILURE() << "no capability " << id;
  return none;
}

TEST(DesktopReport, FamilyFromTheSession) {
  struct Case {
    std::string session, desktop;
    bool wlr;
    DesktopFamily family;
  };
  const Case cases[] = {
      {"x11", "GNOME", false, DesktopFamily::X11},
      {"wayland", "ubuntu:GNOME", false, DesktopFamily::Gnome},
      {"wayland", "KDE", true, DesktopFamily::Kde},
      {"wayland", "sway", true, DesktopFamily::Wlroots},
      {"wayland", "Hyprland", true, DesktopFamily::Wlroots},
      // An unnamed compositor with wlroots' protocols is one of them; one
      // without them is not, and "gnomeish" is not GNOME.
      {"wayland", "", true, DesktopFamily::Wlroots},
      {"wayland", "gnomeish", false, DesktopFamily::Other},
  };
  for (const auto& c : cases) {
    SessionFacts facts = facts_of(c.session, c.desktop, "", "", "");
    // Both protocol flags come from one column, so no case tells which of the two desktop_family
    // relies on.
    facts.wlr_data_control = facts.virtual_keyboard = c.wlr;
    EXPECT_EQ(desktop_family(facts), c.family) << c.session << " " << c.desktop;
  }
}

TEST(DesktopReport, BindsymLines) {
  // CommandOrControl becomes Ctrl and a letter key is lowered, while Alt and Super become Mod1 and
  // Mod4; an unknown key or empty text gives nothing.
  EXPECT_EQ(bindsym_line("CommandOrControl+Shift+V"), "bindsym Ctrl+Shift+v exec lirra --pick");
  EXPECT_EQ(bindsym_line("Alt+Super+F5"), "bindsym Mod1+Mod4+F5 exec lirra --pick");
  EXPECT_EQ(bindsym_line("Ctrl+Nope"), std::nullopt);
  EXPECT_EQ(bindsym_line(""), std::nullopt);
}

// Each capability names the way in use, or none with the one line that gets it.
TEST(DesktopReport, EachCapabilityPerDesktop) {
  struct Case {
    const char* what;
    SessionFacts facts;
    DesktopLive live;
    const char* id;
    std::optional<std::string> mechanism;
    std::optional<std::string> remedy_has;  // nothing: no remedy shown
  };
  // The second field is the accelerator in effect, or nothing; with none the X11 key grab row
  // expects a remedy.
  const DesktopLive held{"CommandOrControl+Shift+V", "CommandOrControl+Shift+V", true};
  const DesktopLive none{"CommandOrControl+Shift+V", std::nullopt, false};
  const SessionFacts x11 = facts_of("x11", "", "x11-selection", "x11-grab", "xtest");
  const SessionFacts sway = facts_of("wayland", "sway", "wlr-data-control", "command", "virtual-keyboard");
  const SessionFacts gnome = facts_of("wayland", "GNOME", "window-focus", "command", "");
  const SessionFacts kde = facts_of("wayland", "KDE", "ext-data-control", "command", "");
  // Rows check only that the remedy contains a phrase, so the wording around it may change; a null
  // mechanism means no way is in use on that desktop.
  const Case cases[] = {
      {"x11 capture", x11, held, "capture", "X11 clipboard watching", std::nullopt},
      {"x11 shortcut held", x11, held, "shortcut", "X11 key grab", std::nullopt},
      {"x11 shortcut refused", x11, none, "shortcut", "X11 key grab", "Choose another shortcut"},
      {"sway capture", sway, held, "capture", "Wayland data control (wlr)", std::nullopt},
      {"sway shortcut", sway, none, "shortcut", "A desktop shortcut running lirra --pick",
       "bindsym Ctrl+Shift+v exec lirra --pick"},
      {"sway paste", sway, none, "paste", "Wayland virtual keyboard", std::nullopt},
      {"sway without a bar tray", sway, none, "tray", std::nullopt, "waybar"},
      {"gnome capture", gnome, none, "capture", "When a Lirra window gains focus", "GNOME on Xorg"},
      {"gnome shortcut", gnome, none, "shortcut", "A desktop shortcut running lirra --pick", "Custom Shortcuts"},
      {"gnome paste", gnome, none, "paste", std::nullopt, "xdg-desktop-portal-gnome"},
      {"gnome tray", gnome, none, "tray", std::nullopt, "AppIndicator"},
      {"kde capture", kde, held, "capture", "Wayland data control (ext)", std::nullopt},
      {"kde tray", kde, held, "tray", "Status notifier item", std::nullopt},
  };
  for (const auto& c : cases) {
    const Json report = desktop_report(c.facts, c.live);
    const Json& entry = capability(report, c.id);
    EXPECT_EQ(entry["mechanism"], c.mechanism ? Json(*c.mechanism) : Json(nullptr)) << c.what;
    // Every entry must carry non-empty detail text, whatever its mechanism.
    EXPECT_FALSE(entry["detail"].get<std::string>().empty()) << c.what;
    if (c.remedy_has)
      EXPECT_NE(entry["remedy"].get<std::string>().find(*c.remedy_has), std::string::npos) << c.what << ": " << entry;
    else
      EXPECT_TRUE(entry["remedy"].is_null()) << c.what;
  }
}

TEST(DesktopReport, SessionAndShortcutCommand) {
  const DesktopLive live{"Alt+Shift+K", std::nullopt, true};
  const Json sway = desktop_report(facts_of("wayland", "sway", "wlr-data-control", "command", "virtual-keyboard"), live);
  EXPECT_EQ(sway["session"], "wayland");
  EXPECT_EQ(sway["family"], "wlroots");
  // Alt+Shift+K comes out as Mod1+Shift+k, the same mapping bindsym_line uses.
  EXPECT_EQ(sway["shortcutCommand"], "bindsym Mod1+Shift+k exec lirra --pick");
  // Four entries, the same four ids the table looks up for sway: capture, shortcut, paste and
  // tray.
  EXPECT_EQ(sway["capabilities"].size(), 4u);
  // Only wlroots desktops get a config line; a desktop with a shortcut way of
  // its own gets none.
  const Json gnome = desktop_report(facts_of("wayland", "GNOME", "window-focus", "command", ""), live);
  EXPECT_TRUE(gnome["shortcutCommand"].is_null());
  const Json x11 = desktop_report(facts_of("x11", "", "x11-selection", "x11-grab", "xtest"), live);
  EXPECT_EQ(x11["family"], "x11");
  EXPECT_TRUE(x11["shortcutCommand"].is_null());
  // Default SessionFacts, whose session string is empty, report the session as unknown.
  EXPECT_EQ(desktop_report(SessionFacts{}, live)["session"], "unknown");
}

}  // namespace
}  // namespace lirra
