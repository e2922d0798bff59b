/*
 * Tests the pure helpers around desktop portal requests: the object paths an answer arrives on,
 * how a response code is read, whether the granted devices include a keyboard, and the key events
 * sent to paste.
 */
#include "core/portal_request.h"

#include <gtest/gtest.h>

namespace lirra {
namespace {

TEST(PortalRequest, DerivesTheAnswersPathFromTheCallersBusNameAndToken) {
  // The caller's bus name loses its leading colon and its dot becomes an underscore, so ":1.42"
  // gives "1_42".
  EXPECT_EQ(portal_request_path(":1.42", "lirra3"), "/org/freedesktop/portal/desktop/request/1_42/lirra3");
  EXPECT_EQ(portal_request_path(":1.1003", "t"), "/org/freedesktop/portal/desktop/request/1_1003/t");
  EXPECT_EQ(portal_session_path(":12.7", "lirra"), "/org/freedesktop/portal/desktop/session/12_7/lirra");
}

TEST(PortalRequest, ReadsTheResponseCode) {
  EXPECT_EQ(portal_answer(0), PortalAnswer::Granted);
  EXPECT_EQ(portal_answer(1), PortalAnswer::Cancelled);
  EXPECT_EQ(portal_answer(2), PortalAnswer::Failed);
  // Any code other than 0 or 1 counts as a failure.
  EXPECT_EQ(portal_answer(77), PortalAnswer::Failed);
}

TEST(PortalRequest, OnlyAGrantedKeyboardCountsForTyping) {
  EXPECT_TRUE(keyboard_granted(1));
  // Granted devices form a bit mask, and only bit 1 decides.
  EXPECT_TRUE(keyboard_granted(1 | 2 | 4));
  EXPECT_FALSE(keyboard_granted(2));  // a pointer alone
  EXPECT_FALSE(keyboard_granted(0));
}

TEST(PortalRequest, ThePasteShortcutIsControlAroundVReleasedInReverse) {
  EXPECT_EQ(kPortalPasteKeys[0].keycode, 29);  // KEY_LEFTCTRL
  EXPECT_TRUE(kPortalPasteKeys[0].pressed);
  EXPECT_EQ(kPortalPasteKeys[1].keycode, 47);  // KEY_V
  EXPECT_TRUE(kPortalPasteKeys[1].pressed);
  EXPECT_EQ(kPortalPasteKeys[2].keycode, 47);
  EXPECT_FALSE(kPortalPasteKeys[2].pressed);
  EXPECT_EQ(kPortalPasteKeys[3].keycode, 29);
  EXPECT_FALSE(kPortalPasteKeys[3].pressed);
}

}  // namespace
}  // namespace lirra
