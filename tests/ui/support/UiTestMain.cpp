// The entry of window-layer test programs: one application object, as the
// program has, for every test. Tests run on Qt's offscreen platform unless
// QT_QPA_PLATFORM asks for another, so neither running nor listing the
// tests needs a display.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "ui/application/TApplication.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
