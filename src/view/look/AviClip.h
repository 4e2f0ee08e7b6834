#pragma once
// The busy animation: a short video clip (the AVI file the settings name)
// played over and over through Qt Multimedia while work runs. A clip that
// cannot be played says so on the status bar, in Japanese with the
// player's own words after.
//
// The media player is made only once a clip is set and the media framework
// has what playing it takes: on a machine whose framework lacks its base
// decoders, merely making a player can bring the program down.
#include <QWidget>

#include <string>

class QMediaPlayer;
class QVideoWidget;

// Why no clip can be played on this machine ("" when one can): the media
// framework, or the decoders and converters the player is built from, are
// missing. Worked out once per run.
QString mediaPlaybackProblem();

class AviClipPlayer : public QWidget {
public:
    explicit AviClipPlayer(QWidget* parent = nullptr);
    ~AviClipPlayer() override;

    // The clip to play (Shift_JIS path); "" or a missing file clears it.
    // False when there is no such file, or when nothing here can play it
    // (lastError() then tells why, and the status bar has said so once).
    bool setFile(const std::string& sjisPath);
    bool hasClip() const { return !file_.isEmpty(); }
    const QString& file() const { return file_; }

    void start();
    void stop();
    bool playing() const;
    // The player's error text of the last failure ("" when none).
    QString lastError() const { return error_; }

    // Null until a playable clip is set.
    QMediaPlayer* player() const { return player_; }

private:
    void makePlayer();

    QMediaPlayer* player_ = nullptr;
    QVideoWidget* video_ = nullptr;
    QString file_;
    QString error_;
};
