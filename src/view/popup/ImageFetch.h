#pragma once
// Pictures that posts link to: fetched over the project's HttpClient for the
// image popups, and saved where the user chooses.
//
// Only http and https addresses are fetched. A fetch ends with a clear text,
// never a hang: it gives up past a byte cap and past an overall time limit
// (beyond the client's low-speed rule, a picture gets so long and no longer),
// follows a few redirects to http or https addresses only, and takes only an
// answer 200 whose Content-Type begins with "image/". Texts are Shift_JIS,
// for the windows.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>

class QThreadPool;

constexpr int64_t kImageMaxBytes = 20 * 1024 * 1024;
constexpr int kImageTimeoutMs = 30000;
// A picture bigger than this many pixels is not decoded (a small file can
// claim a huge canvas).
constexpr int64_t kImageMaxPixels = 64LL * 1024 * 1024;

struct ImageFetchLimits {
    int64_t maxBytes = kImageMaxBytes;
    int timeoutMs = kImageTimeoutMs;  // for the whole fetch, redirects included
    // Set: the fetch is to end at once (the jobs' owner is going).
    std::shared_ptr<const std::atomic<bool>> stop;
    // Set: the fetch is to end at once (whoever asked for it no longer wants it).
    std::shared_ptr<const std::atomic<bool>> cancel;
};

// The picture work of one window, off the main thread on threads of its own.
// When the window goes (the jobs are its child), the work still running is
// told to stop and waited for, and nothing of it reports any more.
class ImageJobs : public QObject {
public:
    explicit ImageJobs(QObject* owner);
    ~ImageJobs() override;
    // job runs on a thread of the jobs; the limits it is given carry the
    // stop request and are to be passed to every fetch it makes.
    void start(std::function<void(const ImageFetchLimits& limits)> job);
    bool stopping() const { return *stop_; }

private:
    std::shared_ptr<std::atomic<bool>> stop_;
    QThreadPool* pool_;
};

struct ImageFetchResult {
    bool ok = false;
    std::string url;          // the address asked for
    std::string bytes;        // the picture file as sent (ok only)
    std::string contentType;  // as sent
    QImage image;             // decoded (FetchImage only)
    std::string error;        // Shift_JIS, when !ok
};

// The file bytes of the picture at url. Blocking; any thread.
ImageFetchResult FetchImageBytes(const std::string& url, const ImageFetchLimits& limits = {});
// The same, decoded; a file that is no picture, or too big a one, is an error.
ImageFetchResult FetchImage(const std::string& url, const ImageFetchLimits& limits = {});
// The jobs that owner keeps (made on first use).
ImageJobs& ImageJobsOf(QObject* owner);

// FetchImage as one of jobs; done runs on the main thread with the result,
// unless the jobs have gone meanwhile.
void FetchImageAsync(ImageJobs& jobs, const std::string& url, std::function<void(const ImageFetchResult&)> done,
                     const ImageFetchLimits& limits = {});

// Where a picture chosen to be saved as chosenPath goes, by
// Frm_C.ImageSameNameSave (sameNameMode): a free path is taken as it is; for
// an existing file, 0 overwrites it, 1 numbers the file name ("a.jpg" gives
// "a(2).jpg" up to "a(999).jpg", the first that does not exist; a name without
// an extension gets the number at its end), anything else saves nothing.
// Only the file name ever changes, never a folder of the path. "" when
// nothing is to be saved. Paths in the file system's encoding.
std::string ImageSaveTarget(const std::string& chosenPath, int sameNameMode);

struct ImageSaveResult {
    bool saved = false;
    std::string path;   // the file written
    std::string error;  // Shift_JIS, when not saved
};
// Fetches url (FetchImageBytes) and writes it, atomically, where
// ImageSaveTarget says. Blocking; any thread.
ImageSaveResult SaveImageFromUrl(const std::string& url, const std::string& chosenPath, int sameNameMode,
                                 const ImageFetchLimits& limits = {});

// The file name a picture is saved under, as a name on disk: the last path
// segment of its address, cut after the last of \ / : ; * ? " < > | as
// StripToFileName cuts. "" when that is no single safe file name ("", "." or
// ".."): such a picture has nowhere to go.
std::string ImageFileNameOfUrl(const std::string& url);

// How far a save of several pictures has come: address index (from 1) of
// count is being fetched under name (Shift_JIS; "" when it has none), and
// saved pictures were written so far. finished: address index has been dealt
// with (saved, skipped or failed).
struct ImageSaveProgress {
    int index = 0;
    int count = 0;
    std::string name;
    int saved = 0;
    bool finished = false;
};
// The folder a picture save dialog opens in, as a path on disk ending in "/":
// the one kept in Frm_C.ImageSavePath (Shift_JIS text), else the data root.
std::string ImageSaveFolder();
// Keeps folder (a path on disk) in Frm_C.ImageSavePath for the next save.
void KeepImageSaveFolder(const std::string& folder);

// Saves the pictures of urls into folder (ending in "/") one after the other
// off the main thread, each under its own ImageFileNameOfUrl and by
// ImageSaveTarget; one that cannot be fetched, is no picture or finds its
// name taken under sameNameMode 2 is skipped, and the rest once the jobs are
// told to stop or cancel is set (the picture being fetched then ends at
// once, and nothing of it is written). progress, on the main thread,
// hears of each address before and after it is dealt with; without one the
// status bar shows the file and the count. done runs on the main thread with
// the number saved. It is one of jobs: neither runs once they have gone.
void SaveImagesToFolder(ImageJobs& jobs, std::vector<std::string> urls, std::string folder, int sameNameMode,
                        std::function<void(const ImageSaveProgress&)> progress, std::function<void(int saved)> done,
                        std::shared_ptr<const std::atomic<bool>> cancel = nullptr);
