#include "view/look/AviClip.h"

#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <dlfcn.h>

#include "platform/text/Sjis.h"
#include "shared/desktop/StatusText.h"

namespace {

// The GStreamer elements Qt's player is built from. The core set (queues,
// tees, fake sinks) comes with the library itself; these come with the
// distribution's base plug-ins, which a package manager may leave out.
constexpr const char* kPlayerElements[] = {"uridecodebin", "videoconvert", "videoscale",
                                           "audioconvert", "volume",       "appsink"};

bool gstreamerBackend()
{
    const QByteArray chosen = qgetenv("QT_MEDIA_BACKEND");
    return chosen.isEmpty() || chosen == "gstreamer";
}

// Asks GStreamer itself, loaded the way Qt's back end loads it, which of the
// player's elements it lacks.
QString missingGstreamerElements()
{
    void* lib = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return QStringLiteral("GStreamer (%1)").arg(QString::fromLocal8Bit(dlerror()));
    using InitCheck = int (*)(int*, char***, void**);
    using FactoryFind = void* (*)(const char*);
    using Unref = void (*)(void*);
    auto init = reinterpret_cast<InitCheck>(dlsym(lib, "gst_init_check"));
    auto find = reinterpret_cast<FactoryFind>(dlsym(lib, "gst_element_factory_find"));
    auto unref = reinterpret_cast<Unref>(dlsym(lib, "gst_object_unref"));
    if (!init || !find || !unref || !init(nullptr, nullptr, nullptr))
        return QStringLiteral("GStreamer");
    QStringList missing;
    for (const char* name : kPlayerElements) {
        if (void* factory = find(name))
            unref(factory);
        else
            missing << QString::fromLatin1(name);
    }
    // The library stays loaded: Qt's back end uses the same one.
    return missing.join(QStringLiteral(", "));
}

}  // namespace

QString mediaPlaybackProblem()
{
    static const QString problem = gstreamerBackend() ? missingGstreamerElements() : QString();
    return problem;
}

AviClipPlayer::AviClipPlayer(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AviClipPlayer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

AviClipPlayer::~AviClipPlayer()
{
    if (player_)
        player_->stop();
}

void AviClipPlayer::makePlayer()
{
    if (player_)
        return;
    video_ = new QVideoWidget(this);
    layout()->addWidget(video_);
    player_ = new QMediaPlayer(this);
    player_->setVideoOutput(video_);
    player_->setLoops(QMediaPlayer::Infinite);
    connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        error_ = text;
        SetStatusText(utf8ToSjis("アニメーションを再生できません。") + " (" + qstringToSjis(text) + ")",
                      StatusPaneMain, 0, false);
    });
}

bool AviClipPlayer::setFile(const std::string& sjisPath)
{
    if (player_)
        player_->stop();
    error_.clear();
    file_.clear();
    if (player_)
        player_->setSource(QUrl());
    const QFileInfo info(sjisToQString(sjisPath));
    if (sjisPath.empty() || !info.isFile())
        return false;
    const QString problem = mediaPlaybackProblem();
    if (!problem.isEmpty()) {
        error_ = QStringLiteral("再生に必要な部品がありません: ") + problem;
        // Said once a run: the busy bar takes the clip's place meanwhile.
        static bool said = false;
        if (!said) {
            said = true;
            SetStatusText(utf8ToSjis("アニメーションを再生できません。") + " (" + qstringToSjis(error_) + ")",
                          StatusPaneMain, 0, false);
        }
        return false;
    }
    makePlayer();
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
    if (player_)
        player_->stop();
}

bool AviClipPlayer::playing() const
{
    return player_ && player_->playbackState() == QMediaPlayer::PlayingState;
}
