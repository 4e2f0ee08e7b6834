#include "view/popup/ImageFetch.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <sys/stat.h>

#include "platform/AtomicFile.h"
#include "platform/BackgroundJobs.h"
#include "platform/HttpClient.h"
#include "platform/Sjis.h"
#include "shared/SafePath.h"
#include "shared/Settings.h"
#include "shared/StatusText.h"
#include "shared/UrlHelpers.h"

namespace {

constexpr int kMaxRedirects = 5;

bool isHttpUrl(std::string_view url)
{
    return startsWithNoCaseAt(url, 0, "http://") || startsWithNoCaseAt(url, 0, "https://");
}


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

bool fileExists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ImageFetchResult FetchImageBytes(const std::string& url, const ImageFetchLimits& limits)
{
    ImageFetchResult result;
    result.url = url;
    if (!isHttpUrl(url)) {
        result.error = sj("この画像のアドレスは開けません（http と https だけです）。");
        return result;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limits.timeoutMs);
    const HttpClient client(imageClientSettings(limits.timeoutMs));

    std::string current = url;
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        bool tooBig = false;
        bool timedOut = false;
        HttpRequest request;
        request.url = current;
        request.headers.push_back({"Accept", "image/*, */*"});
        request.onProgress = [&](int64_t received, int64_t total, const HttpResponse&) {
            if (received > limits.maxBytes || total > limits.maxBytes) {
                tooBig = true;
                return false;
            }
            return true;
        };
        request.cancelRequested = [&] {
            if (limits.cancelled && limits.cancelled())
                return true;
            if (Clock::now() < deadline)
                return false;
            timedOut = true;
            return true;
        };
        HttpResponse answer = client.get(request);
        if (tooBig) {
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
        if (answer.status >= 300 && answer.status < 400 && answer.hasHeader("Location")) {
            const QUrl next = QUrl(QString::fromLatin1(current.c_str()))
                                  .resolved(QUrl(QString::fromLatin1(answer.header("Location").c_str())));
            const std::string nextUrl = next.toString(QUrl::FullyEncoded).toStdString();
            if (!isHttpUrl(nextUrl)) {
                result.error = sj("画像のアドレスが http と https 以外へ転送されました。");
                return result;
            }
            current = nextUrl;
            continue;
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
    result.error = sj("画像のアドレスの転送が多すぎます。");
    return result;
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

void FetchImageAsync(const std::string& url, QObject* context, std::function<void(const ImageFetchResult&)> done,
                     const ImageFetchLimits& limits)
{
    QPointer<QObject> guard(context);
    BackgroundJobs::program().run([url, limits, guard, done = std::move(done)](const BackgroundJobs::Job& job) {
        ImageFetchLimits own = limits;
        own.cancelled = job.cancelCheck();
        ImageFetchResult result = FetchImage(url, own);
        job.post([guard, done, result = std::move(result)] {
            if (guard)
                done(result);
        });
    });
}

std::string ImageSaveTarget(const std::string& chosenPath, int sameNameMode)
{
    if (chosenPath.empty())
        return {};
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
    size_t dot = chosenPath.rfind('.');
    // A leading dot (".jpg") is the whole name, not an extension.
    if (dot == std::string::npos || dot <= nameStart)
        dot = chosenPath.size();
    const std::string stem = chosenPath.substr(0, dot);
    const std::string ext = chosenPath.substr(dot);
    for (int n = 2; n <= 999; ++n) {
        const std::string candidate = stem + "(" + std::to_string(n) + ")" + ext;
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
    if (!fetched.ok) {
        result.error = fetched.error;
        return result;
    }
    const std::string target = ImageSaveTarget(chosenPath, sameNameMode);
    if (target.empty()) {
        result.error = sj("同じ名前のファイルがあるので保存しませんでした。");
        return result;
    }
    if (!writeFileAtomic(target, fetched.bytes)) {
        result.error = sj("画像を保存できませんでした: ") + utf8ToSjis(QFile::decodeName(target.c_str()).toStdString());
        return result;
    }
    result.saved = true;
    result.path = target;
    return result;
}

std::string ImageFileNameOfUrl(const std::string& url)
{
    const size_t slash = url.rfind('/');
    const std::string name = StripToFileName(slash == std::string::npos ? url : url.substr(slash + 1));
    return isSafePathSegment(name) ? name : std::string();
}

void SaveImagesToFolder(std::vector<std::string> urls, std::string folder, int sameNameMode, QObject* context,
                        std::function<void(int saved)> done)
{
    QPointer<QObject> guard(context);
    SetStatusText(sj("保存数：0個"), StatusPaneMain, 0, false);
    // One of the program's jobs: quitting stops the pictures not yet saved.
    BackgroundJobs::program().run([urls = std::move(urls), folder = std::move(folder), sameNameMode, guard,
                                   done = std::move(done)](const BackgroundJobs::Job& job) {
        ImageFetchLimits limits;
        limits.cancelled = job.cancelCheck();
        int saved = 0;
        const int count = static_cast<int>(urls.size());
        for (int i = 0; i < count && !job.cancelled(); ++i) {
            const std::string name = ImageFileNameOfUrl(urls[i]);
            if (!name.empty() && SaveImageFromUrl(urls[i], folder + name, sameNameMode, limits).saved)
                ++saved;
            const std::string text = sj("ファイル名：") + name + " (" + std::to_string(i + 1) + "/" +
                                     std::to_string(count) + ")  " + sj("保存数：") + std::to_string(saved) + sj("個");
            const int percent = (i + 1) * 100 / count;
            job.post([text, percent] { SetStatusText(text, StatusPaneMain, percent, true); });
        }
        job.post([guard, done, saved] {
            if (guard && done)
                done(saved);
        });
    });
}
