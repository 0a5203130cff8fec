// Every suite runs with message boxes recorded and with no terminal to prompt on, so no
// test ever waits for a click or for the developer's keyboard. The terminal dialogs'
// tests name a pseudo-terminal of their own.
#include <gtest/gtest.h>

#include "platform/test_hooks.h"
#include "support/test_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    RecordedMessageBoxes::Install();
    PlatformSetTerminalPathForTest("/nonexistent/tty");
    return RUN_ALL_TESTS();
}
