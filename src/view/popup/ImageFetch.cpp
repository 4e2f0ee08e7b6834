#include "view/popup/ImageFetch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRedirect.h"
#include "platform/text/Sjis.h"
#include "platform/jobs/Worker.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/UrlHelpers.h"

namespace {

// The settings' network values; the fetch's own limit ends it in any case.
HttpSettings imageClientSettings(int timeoutMs)
{
    const NetSettings net = netSettingsSnapshot();
    HttpSettings s = httpSettingsOf(net, net.ProxyRead);
    const int netMs = net.TimeOut > 0 ? net.TimeOut * 1000 : timeoutMs;
    s.connectTimeoutMs = std::min(netMs, timeoutMs);
    s.readTimeoutMs = std::min(netMs, timeoutMs);
    return s;
}

// Longer than this, the text after the last dot is no extension worth keeping.
constexpr size_t kLongestExtension = 16;

// Where the extension of a file name begins (its last dot), or the name's
// size when it has none: a leading dot is the whole name, and a long tail
// after a dot is no extension.
size_t extensionStart(std::string_view name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > kLongestExtension)
        return name.size();
    return dot;
}

// name cut to at most maxBytes bytes at the end of its stem, its extension
// kept whole.
std::string fitName(const std::string& name, size_t maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    const size_t dot = extensionStart(name);
    const std::string ext = name.substr(dot);
    return cutDiskName(std::string_view(name).substr(0, dot), ext.size() < maxBytes ? maxBytes - ext.size() : 0) + ext;
}

// path with its file name fitted to maxBytes; the folders stay as they are.
std::string fitFileNameOfPath(const std::string& path, size_t maxBytes)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + fitName(path.substr(nameStart), maxBytes);
}

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// When this process started: a temporary file older than that was left by a
// save that was killed, never by one running now.
const std::filesystem::file_time_type kProcessStart = std::filesystem::file_time_type::clock::now();

// A picture folder may lie outside the data root, where the start-up sweep
// never looks: a save that was killed there left its temporary file behind,
// and the next save into the folder removes it.
void sweepKilledSaves(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos)
        removeAtomicTempFilesOlderThan(path.substr(0, slash + 1), kProcessStart);
}

}  // namespace

ImageFetchResult FetchImageBytes(const std::string& url, const ImageFetchLimits& limits)
{
    ImageFetchResult result;
    result.url = url;
    if (!IsHttpUrl(url)) {
        result.error = sj("この画像のアドレスは開けません（http と https だけです）。");
        return result;
    }
    if ((limits.stop && *limits.stop) || (limits.cancel && *limits.cancel)) {
        result.error = sj("画像の読み込みを中止しました。");
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    const HttpClient client(imageClientSettings(limits.timeoutMs));

    std::string current = url;
    for (int hop = 0;; ++hop) {
        bool tooBig = false;
        bool timedOut = false;
        HttpRequest request;
        request.url = current;
        // The client's page cap is smaller than a picture may be.
        request.maxBodyBytes = limits.maxBytes;
        request.headers.push_back({"Accept", "image/*, */*"});
        request.onProgress = [&](int64_t received, int64_t total, const HttpResponse&) {
            if (received > limits.maxBytes || total > limits.maxBytes) {
                tooBig = true;
                return false;
            }
            return true;
        };
        bool stopped = false;
        request.cancelRequested = [&] {
            if ((limits.stop && *limits.stop) || (limits.cancel && *limits.cancel)) {
                stopped = true;
                return true;
            }
            if (Clock::now() < deadline)
                return false;
            timedOut = true;
            return true;
        };
        HttpResponse answer = client.get(request);
        if (stopped) {
            result.error = sj("画像の読み込みを中止しました。");
            return result;
        }
        if (tooBig || answer.error == HttpError::TooLarge) {
            result.error = sj("画像が大きすぎます（20MB まで）。");
            return result;
        }
        if (timedOut || answer.error == HttpError::ReadTimeout) {
            result.error = sj("画像の読み込みが時間切れになりました。");
            return result;
        }
        if (!answer.ok()) {
            result.error = sj("画像を読み込めませんでした: ") + httpErrorMessage(answer);
            return result;
        }
        if (IsRedirectAnswer(answer)) {
            const RedirectStep step = NextRedirect(current, answer.header("Location"), hop);
            switch (step.kind) {
            case RedirectStep::Go:
                current = step.url;
                continue;
            case RedirectStep::TooMany:
                result.error = sj("画像のアドレスの転送が多すぎます。");
                return result;
            case RedirectStep::NotWeb:
                result.error = sj("画像のアドレスが http と https 以外へ転送されました。");
                return result;
            case RedirectStep::Unreadable:
                result.error = sj("画像の転送先のアドレスが読めませんでした。");
                return result;
            }
        }
        if (answer.status != 200) {
            result.error = sj("画像を読み込めませんでした: HTTP ") + std::to_string(answer.status);
            return result;
        }
        result.contentType = answer.header("Content-Type");
        if (!startsWithNoCaseAt(result.contentType, 0, "image/")) {
            result.error = sj("画像ではありません: ") + (result.contentType.empty() ? "?" : result.contentType);
            return result;
        }
        result.bytes = std::move(answer.body);
        result.ok = true;
        return result;
    }
}

ImageFetchResult FetchImage(const std::string& url, const ImageFetchLimits& limits)
{
    ImageFetchResult result = FetchImageBytes(url, limits);
    if (!result.ok)
        return result;
    QByteArray data = QByteArray::fromRawData(result.bytes.data(), static_cast<qsizetype>(result.bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<int64_t>(size.width()) * size.height() > kImageMaxPixels) {
        result.ok = false;
        result.error = sj("画像が大きすぎます（") + std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                       sj("）。");
        return result;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        result.ok = false;
        result.error = sj("画像を表示できません（壊れているか、読めない形式です）。");
        return result;
    }
    result.image = std::move(image);
    return result;
}

ImageJobs::ImageJobs(QObject* owner)
    : QObject(owner), stop_(std::make_shared<std::atomic<bool>>(false)), pool_(new QThreadPool(this))
{
    pool_->setMaxThreadCount(2);
}

ImageJobs::~ImageJobs()
{
    *stop_ = true;
    pool_->clear();
    pool_->waitForDone();
}

void ImageJobs::start(std::function<void(const ImageFetchLimits& limits)> job)
{
    ImageFetchLimits limits;
    limits.stop = stop_;
    pool_->start([job = std::move(job), limits] { job(limits); });
}

ImageJobs& ImageJobsOf(QObject* owner)
{
    for (QObject* child : owner->children())
        if (auto* jobs = dynamic_cast<ImageJobs*>(child))
            return *jobs;
    return *new ImageJobs(owner);
}

namespace {
// Runs step on the main thread unless jobs has gone by then.
void onMainThread(const QPointer<ImageJobs>& jobs, std::function<void()> step)
{
    if (QCoreApplication::instance())
        runOnMainThread([jobs, step = std::move(step)] {
            if (jobs && !jobs->stopping())
                step();
        });
}
}  // namespace

void FetchImageAsync(ImageJobs& jobs, const std::string& url, std::function<void(const ImageFetchResult&)> done,
                     const ImageFetchLimits& limits)
{
    QPointer<ImageJobs> guard(&jobs);
    jobs.start([url, limits, guard, done = std::move(done)](const ImageFetchLimits& own) {
        ImageFetchLimits mine = limits;
        mine.stop = own.stop;
        auto result = std::make_shared<ImageFetchResult>(FetchImage(url, mine));
        onMainThread(guard, [done, result] { done(*result); });
    });
}

std::string ImageSaveTarget(const std::string& chosen, int sameNameMode)
{
    if (chosen.empty() || chosen.back() == '/')
        return {};
    // A name past the file system's limit could never be written.
    const std::string chosenPath = fitFileNameOfPath(chosen, kFileNameMaxBytes);
    if (!fileExists(chosenPath))
        return chosenPath;
    if (sameNameMode == 0)
        return chosenPath;
    if (sameNameMode != 1)
        return {};
    // The number goes into the file name only: a dot in a folder's name is
    // no extension.
    const size_t slash = chosenPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string folder = chosenPath.substr(0, nameStart);
    const std::string name = chosenPath.substr(nameStart);
    const size_t dot = extensionStart(name);
    const std::string stem = name.substr(0, dot);
    const std::string ext = name.substr(dot);
    for (int n = 2; n <= 999; ++n) {
        const std::string number = "(" + std::to_string(n) + ")";
        // The number must fit too: the stem gives way to it (never inside a
        // character), so the name stays within the limit.
        const size_t room = kFileNameMaxBytes - std::min(kFileNameMaxBytes, number.size() + ext.size());
        const std::string candidate = folder + cutDiskName(stem, room) + number + ext;
        if (!fileExists(candidate))
            return candidate;
    }
    return {};
}

ImageSaveResult SaveImageFromUrl(const std::string& url, const std::string& chosenPath, int sameNameMode,
                                 const ImageFetchLimits& limits)
{
    ImageSaveResult result;
    const ImageFetchResult fetched = FetchImageBytes(url, limits);
    const bool stopped = (limits.stop && *limits.stop) || (limits.cancel && *limits.cancel);
    if (!fetched.ok && !stopped) {
        result.error = fetched.error;
        return result;
    }
    // Stopped, during the transfer or while its last bytes came: the user
    // asked for nothing more, and a save is what was stopped.
    if (stopped) {
        result.error = sj("画像の保存を中止しました。");
        return result;
    }
    sweepKilledSaves(chosenPath);
    const std::string target = ImageSaveTarget(chosenPath, sameNameMode);
    if (target.empty()) {
        result.error = sj("同じ名前のファイルがあるので保存しませんでした。");
        return result;
    }
    if (!writeFileAtomic(target, fetched.bytes)) {
        result.error = sj("画像を保存できませんでした: ") + diskNameToSjis(target);
        return result;
    }
    result.saved = true;
    result.path = target;
    return result;
}

std::string ImageFileNameOfUrl(const std::string& url)
{
    const size_t slash = url.rfind('/');
    // An address copied out of a post may hold Shift_JIS bytes; the name is
    // cut in its disk form, where no byte of a Japanese character can be
    // taken for a separator.
    const std::string name = StripToFileName(sjisToDiskName(slash == std::string::npos ? url : url.substr(slash + 1)));
    // Shift_JIS text grows as it becomes UTF-8: 100 kanji and ".jpg" are 204
    // bytes in the post and 304 on disk, past what a name may hold.
    return isSafePathSegment(name) ? fitName(name, kFileNameMaxBytes) : std::string();
}

std::string ImageSaveFolder()
{
    std::string folder = Cfg.Frm_C.ImageSavePath.empty() ? Cfg.ExePath : sjisToDiskName(Cfg.Frm_C.ImageSavePath);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

void KeepImageSaveFolder(const std::string& folder)
{
    Cfg.Frm_C.ImageSavePath = diskNameToSjis(folder);
}

void SaveImagesToFolder(ImageJobs& jobs, std::vector<std::string> urls, std::string folder, int sameNameMode,
                        std::function<void(const ImageSaveProgress&)> progress, std::function<void(int saved)> done,
                        std::shared_ptr<const std::atomic<bool>> cancel)
{
    QPointer<ImageJobs> guard(&jobs);
    if (!progress) {
        progress = [](const ImageSaveProgress& p) {
            if (!p.finished)
                return;
            const std::string text = sj("ファイル名：") + p.name + " (" + std::to_string(p.index) + "/" +
                                     std::to_string(p.count) + ")  " + sj("保存数：") + std::to_string(p.saved) +
                                     sj("個");
            SetStatusText(text, StatusPaneMain, p.index * 100 / p.count, true);
        };
        SetStatusText(sj("保存数：0個"), StatusPaneMain, 0, false);
    }
    jobs.start([urls = std::move(urls), folder = std::move(folder), sameNameMode, guard, progress,
                done = std::move(done), cancel = std::move(cancel)](const ImageFetchLimits& own) {
        ImageFetchLimits limits = own;
        limits.cancel = cancel;
        int saved = 0;
        const int count = static_cast<int>(urls.size());
        for (int i = 0; i < count && !*limits.stop && !(cancel && *cancel); ++i) {
            ImageSaveProgress step;
            step.index = i + 1;
            step.count = count;
            const std::string file = ImageFileNameOfUrl(urls[i]);
            step.name = diskNameToSjis(file);
            step.saved = saved;
            onMainThread(guard, [progress, step] { progress(step); });
            if (!file.empty() && SaveImageFromUrl(urls[i], folder + file, sameNameMode, limits).saved)
                ++saved;
            step.saved = saved;
            step.finished = true;
            onMainThread(guard, [progress, step] { progress(step); });
        }
        onMainThread(guard, [done, saved] {
            if (done)
                done(saved);
        });
    });
}
