#pragma once
// The busy animation: a short video clip (the AVI file the settings name)
// played over and over through Qt Multimedia while work runs. A clip that
// cannot be played says so on the status bar, in Japanese with the
// player's own words after.
#include <QWidget>

#include <string>

class QMediaPlayer;
class QVideoWidget;

class AviClipPlayer : public QWidget {
public:
    explicit AviClipPlayer(QWidget* parent = nullptr);
    ~AviClipPlayer() override;

    // The clip to play (Shift_JIS path); "" or a missing file clears it.
    // False when there is no such file.
    bool setFile(const std::string& sjisPath);
    bool hasClip() const { return !file_.isEmpty(); }
    const QString& file() const { return file_; }

    void start();
    void stop();
    bool playing() const;
    // The player's error text of the last failure ("" when none).
    QString lastError() const { return error_; }

    QMediaPlayer* player() const { return player_; }

private:
    QMediaPlayer* player_ = nullptr;
    QVideoWidget* video_ = nullptr;
    QString file_;
    QString error_;
};
