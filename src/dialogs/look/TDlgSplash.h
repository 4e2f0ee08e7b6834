#pragma once
// The splash: the program's picture in a borderless window on top, shown
// while the main window starts; a bitmap picture's magenta pixels are cut
// out of the window.
#include <QWidget>

#include <string>

#include "dialogs/look/SplashPicture.h"

class QLabel;

class TDlgSplash : public QWidget {
public:
    // folder: the program folder where Splash.bmp or Splash.jpg may be.
    explicit TDlgSplash(const std::string& folder, QWidget* owner = nullptr);

    QLabel* Image1 = nullptr;
    QLabel* LblMess = nullptr;

    const SplashPicture& picture() const { return picture_; }

    // Shows the text at once while the splash is visible; hidden, nothing.
    void SetMessage(const std::string& sjisText);

    // Shows the splash centred on the screen and paints it at once.
    void showNow();

private:
    void FormShow();

    std::string folder_;
    SplashPicture picture_;
};
