#pragma once
// Pictures that posts link to: fetched over the project's HttpClient for the
// image popups, and saved where the user chooses.
//
// Only http and https addresses are fetched. A fetch ends with a clear text,
// never a hang: it gives up past a byte cap and past an overall time limit
// (a server that trickles bytes keeps no read time-out from running out),
// follows a few redirects to http or https addresses only, and takes only an
// answer 200 whose Content-Type begins with "image/". Texts are Shift_JIS,
// for the windows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

class QObject;

constexpr int64_t kImageMaxBytes = 20 * 1024 * 1024;
constexpr int kImageTimeoutMs = 30000;
// A picture bigger than this many pixels is not decoded (a small file can
// claim a huge canvas).
constexpr int64_t kImageMaxPixels = 64LL * 1024 * 1024;

struct ImageFetchLimits {
    int64_t maxBytes = kImageMaxBytes;
    int timeoutMs = kImageTimeoutMs;  // for the whole fetch, redirects included
    // When given and true, the fetch stops (the program is ending).
    std::function<bool()> cancelled;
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
// FetchImage off the main thread; done runs on the main thread with the
// result, unless context has gone meanwhile.
void FetchImageAsync(const std::string& url, QObject* context, std::function<void(const ImageFetchResult&)> done,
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

// The file name a picture is saved under: the last path segment of its
// address, cut after the last of \ / : ; * ? " < > | as StripToFileName cuts.
// "" when that is no single safe file name ("", "." or ".."): such a picture
// has nowhere to go.
std::string ImageFileNameOfUrl(const std::string& url);

// Saves the pictures of urls into folder (ending in "/") one after the other
// off the main thread, each under its own ImageFileNameOfUrl and by
// ImageSaveTarget; one that cannot be fetched, is no picture or finds its
// name taken under sameNameMode 2 is skipped. The status bar shows the file
// and the count as it goes. done runs on the main thread with the number
// saved, unless context has gone.
void SaveImagesToFolder(std::vector<std::string> urls, std::string folder, int sameNameMode, QObject* context,
                        std::function<void(int saved)> done);
