// Test entry: a QApplication exists for the whole run so that window, timer
// and worker code can be exercised. The tests run offscreen, and since CI runs
// them as root, Chromium's sandbox (which refuses root) is switched off here
// for the tests only; the program itself keeps it.
#include <gtest/gtest.h>
#include <QApplication>
#include <unistd.h>

#include "platform/desktop/FontAliases.h"
#include "platform/desktop/TextBoxKeys.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The fonts as the program has them.
    installFontAliases();
    QApplication app(argc, argv);
    // The text boxes' keys as the program has them.
    keepAltFromTypingInTextBoxes(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
