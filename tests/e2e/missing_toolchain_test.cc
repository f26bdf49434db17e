// Built instead of the e2e suite when z80ex was not found at configure time, so that
// the missing emulator shows up as a failing test rather than as silently absent tests.
#include <gtest/gtest.h>

TEST(E2eToolchain, Z80exIsInstalled) {
  FAIL() << "the z80ex emulator library was not found when the tests were configured; "
            "install the Debian packages " BASZ80_E2E_PACKAGES " (apt-get install " BASZ80_E2E_PACKAGES
            ") and reconfigure";
}
