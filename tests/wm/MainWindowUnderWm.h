#pragma once
// The main window with its recording browsers under the window manager, at
// a fixed place, on a data root whose board list is long enough that the
// start offers no refresh; the reader's hand is xdotool.
#include "mainwin/MainWindowFixture.h"

#include "WmSupport.h"

namespace wmtest {

class MainWindowUnderWm : public mainwintest::MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!haveXdotool())
            GTEST_SKIP() << "xdotool is not installed (scripts/deps.sh installs it)";
        MainWindowFixture::SetUp();
        writeBoardList(20);
        writeConfig("Form_Left=60\r\nForm_Top=60\r\nForm_Width=1200\r\nForm_Height=800\r\n");
        start();
        ASSERT_TRUE(waitFramed(*window));
    }
};

}  // namespace wmtest
