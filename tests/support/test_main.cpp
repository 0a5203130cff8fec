// Every suite runs with message boxes recorded, so no test ever waits for a click.
#include <gtest/gtest.h>

#include "support/test_folder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    RecordedMessageBoxes::Install();
    return RUN_ALL_TESTS();
}
