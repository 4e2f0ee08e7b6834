#include "view/look/AviClip.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "platform/Sjis.h"
#include "shared/StatusText.h"

AviClipPlayer::AviClipPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AviClipPlayer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    video_ = new QVideoWidget(this);
    layout->addWidget(video_);
    player_ = new QMediaPlayer(this);
    player_->setVideoOutput(video_);
    player_->setLoops(QMediaPlayer::Infinite);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        error_ = text;
        SetStatusText(utf8ToSjis("アニメーションを再生できません。") + " (" + qstringToSjis(text) + ")",
                      StatusPaneMain, 0, false);
    });
}

AviClipPlayer::~AviClipPlayer()
{
    player_->stop();
}

bool AviClipPlayer::setFile(const std::string& sjisPath)
{
    player_->stop();
    error_.clear();
    const QFileInfo info(sjisToQString(sjisPath));
    if (sjisPath.empty() || !info.isFile()) {
        file_.clear();
        player_->setSource(QUrl());
        return false;
    }
    file_ = info.absoluteFilePath();
    player_->setSource(QUrl::fromLocalFile(file_));
    return true;
}

void AviClipPlayer::start()
{
    if (!hasClip())
        return;
    player_->play();
}

void AviClipPlayer::stop()
{
    player_->stop();
}

bool AviClipPlayer::playing() const
{
    return player_->playbackState() == QMediaPlayer::PlayingState;
}
