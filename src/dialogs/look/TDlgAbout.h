#pragma once
// The about box: the program's picture, its version and two links to the
// maker (home page and mail), which light up under the mouse.
#include <QDialog>

#include <functional>
#include <string>

#include "dialogs/look/SplashPicture.h"

class QLabel;
class QWidget;

// The program has no web site or mail address of its own: the about box's
// home-page link shows the help's page about the program, and its mail
// line says there is none.
inline constexpr const char* kAboutHelpTopic = "about.html";

class TDlgAbout : public QDialog {
public:
    // folder: the program folder where Splash.bmp or Splash.jpg may be.
    explicit TDlgAbout(const std::string& folder, QWidget* owner = nullptr);

    QLabel* Image1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* LblVersion = nullptr;
    QLabel* LblURL = nullptr;
    QLabel* LblMail = nullptr;
    QLabel* LblClose = nullptr;

    const SplashPicture& picture() const { return picture_; }

    void FormShow();
    void LblURLClick();

    // Shows a help topic (the help's own page about the program). Tests
    // record.
    std::function<void(const std::string& topic)> openHomePage;

    // The height of the designed layout's picture: a taller picture makes
    // the window taller by the difference.
    static constexpr int kDesignedPictureHeight = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Which of the three links the mouse is over: 0 none, 1 URL, 2 mail, 3 close.
    void highlight(int link);

    std::string folder_;
    SplashPicture picture_;
    bool shown_ = false;
};
