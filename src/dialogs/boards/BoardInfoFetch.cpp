#include "dialogs/boards/BoardInfoFetch.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "dialogs/boards/BoardInfoPages.h"
#include "model/fetch/LogAnswer.h"
#include "model/objects/ModelHelpers.h"
#include "platform/files/AtomicFile.h"
#include "platform/net/HttpClient.h"
#include "platform/text/Sjis.h"
#include "shared/files/SafePath.h"
#include "view/popup/ImageFetch.h"

namespace {

// The first file of folder whose name matches pattern ("title.*"); "" none.
std::string firstFileLike(const std::string& folder, const char* pattern)
{
    const QStringList found =
        QDir(QString::fromStdString(folder)).entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
    return found.isEmpty() ? std::string() : found.front().toStdString();
}

// Text rather than binary bytes: worth quoting its first line.
bool looksLikeText(std::string_view bytes)
{
    const std::string_view head = bytes.substr(0, 4096);
    return std::none_of(head.begin(), head.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && !IsAnswerBlank(c)) || u == 0x7F;
    });
}

// The format the image reader names for a picture file's extension.
QByteArray formatOfExtension(const std::string& ext)
{
    const std::string e = lowerAscii(ext);
    if (e == ".jpg" || e == ".jpeg")
        return "jpeg";
    return QByteArray::fromStdString(e.size() > 1 ? e.substr(1) : std::string());
}

std::string kindName(const QByteArray& format) { return format.toUpper().toStdString(); }

// The last segment of an address's path, without query or fragment.
std::string fileNameOf(const std::string& url)
{
    const std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::vector<std::string>& parts, const std::string& between)
{
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty())
            out += between;
        out += p;
    }
    return out;
}

}  // namespace

std::string BoardInfoPartName(BoardInfoPart part)
{
    switch (part) {
    case BoardInfoPart::Head:
        return "head.txt";
    case BoardInfoPart::Settings:
        return "SETTING.TXT";
    case BoardInfoPart::TitlePicture:
        return utf8ToSjis("タイトル画像");
    case BoardInfoPart::BackPicture:
        return utf8ToSjis("背景画像");
    }
    return {};
}

std::string BoardPictureRefusal(std::string_view contentType, const std::string& bytes, const std::string& ext,
                                const std::string& name)
{
    const std::string code = "Error:" + name;
    const QByteArray wanted = formatOfExtension(ext);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    // Told by its content, as the image reader reads it, never by its name
    // or the type the server gave it.
    const QByteArray found = QImageReader::imageFormat(&buffer);
    if (found.isEmpty()) {
        if (std::all_of(bytes.begin(), bytes.end(), IsAnswerBlank) || LooksLikePage(contentType, bytes) ||
            looksLikeText(bytes))
            return WrongAnswerText(contentType, bytes, bytes.substr(0, bytes.find('\n')), "画像ではないページが返りました",
                                   "画像として読めませんでした", code);
        return utf8ToSjis("画像として読めませんでした") + " (" + code + ")";
    }
    if (found != wanted)
        return kindName(wanted) + utf8ToSjis("画像ではなく、") + kindName(found) + utf8ToSjis("画像が返りました") +
               " (" + code + ")";
    buffer.seek(0);
    QImageReader reader(&buffer, wanted);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (size.isValid() && static_cast<int64_t>(size.width()) * size.height() > kImageMaxPixels)
        return utf8ToSjis("画像が大きすぎます") + " (" + std::to_string(size.width()) + "x" +
               std::to_string(size.height()) + ", " + code + ")";
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return kindName(wanted) + utf8ToSjis("画像が壊れています") + " (" + code + ", " +
               reader.errorString().toStdString() + ")";
    return {};
}

std::string BoardPictureUrl(const std::string& settingUrl, const std::string& value)
{
    const std::string v = trimText(value);
    if (v.empty())
        return {};
    const QUrl base(sjisToQString(settingUrl));
    const QUrl named(sjisToQString(v));
    if (!base.isValid() || !named.isValid())
        return {};
    const QUrl whole = base.resolved(named);
    const QString scheme = whole.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || whole.host().isEmpty())
        return {};
    return whole.toString(QUrl::FullyEncoded).toStdString();
}

BoardInfoAnswer FetchBoardInfoFile(const HttpSettings& settings, BoardInfoPart part, const std::string& url,
                                   const std::function<bool()>& cancelled, IncomingCharset known)
{
    if (part == BoardInfoPart::Head || part == BoardInfoPart::Settings)
        return FetchBoardText(settings, part == BoardInfoPart::Head ? BoardText::Head : BoardText::Settings, url,
                              known, true, cancelled);
    BoardFileRequest request;
    request.url = url;
    request.headFirst = true;
    request.maxBodyBytes = kBoardPictureMaxBytes;
    request.cancelled = cancelled;
    request.refusal = [ext = AllowedPictureExtension(url), name = fileNameOf(url)](std::string_view type,
                                                                                  const std::string& bytes) {
        return BoardPictureRefusal(type, bytes, ext, name);
    };
    return FetchBoardFile(settings, request);
}

BoardInfoFiles GatherBoardInfoFiles(const HttpSettings& settings, const std::string& boardUrl,
                                    const std::string& dir, const std::function<bool()>& cancelled, bool fetchAgain,
                                    IncomingCharset known)
{
    BoardInfoFiles files;
    // What a text's bytes told is what the board writes in: the next text
    // reads its undecided bytes in it, and the board learns it.
    auto told = [&files, &known](const BoardInfoAnswer& text) {
        if (text.toldCharset() != IncomingCharset::Unknown)
            known = files.charsetTold = text.toldCharset();
    };
    QDir().mkpath(QString::fromStdString(dir));
    auto problem = [&files](BoardInfoPart part, const std::string& why) {
        files.problems.push_back(BoardInfoPartName(part) + ": " + why);
    };
    // A part that came is kept; one that cannot be kept is shown this once
    // and said.
    auto keep = [&](BoardInfoPart part, const std::string& path, const std::string& bytes) {
        if (writeFileAtomic(path, bytes))
            return true;
        problem(part, utf8ToSjis("保存できませんでした") + " " + diskNameToSjis(path));
        return false;
    };

    // A kept head.txt that is a page of the server's (kept by an older run)
    // is no head.txt, nor is an empty one.
    const std::string keptHead = KeptBoardText(BoardText::Head, dir);
    bool headShown = !keptHead.empty();
    if (!keptHead.empty() && !fetchAgain) {
        files.head = keptHead;
        files.kept.push_back(BoardInfoPartName(BoardInfoPart::Head));
    } else {
        BoardInfoAnswer head =
            FetchBoardInfoFile(settings, BoardInfoPart::Head, boardUrl + "head.txt", cancelled, known);
        told(head);
        if (head.ok && !BoardTextIsBlank(head.body)) {
            files.head = std::move(head.body);
            keep(BoardInfoPart::Head, dir + "head.txt", files.head);
            files.fetched.push_back(BoardInfoPartName(BoardInfoPart::Head));
            headShown = true;
        } else if (head.ok && keptHead.empty()) {
            // Rules that say nothing, and nothing said before: shown empty,
            // and asked for again the next time.
            files.fetched.push_back(BoardInfoPartName(BoardInfoPart::Head) + utf8ToSjis(" (空)"));
            files.headEmpty = true;
            headShown = true;
        } else if (!keptHead.empty()) {
            files.head = keptHead;
            files.stale = true;
            problem(BoardInfoPart::Head, head.why);
        } else {
            problem(BoardInfoPart::Head, head.why);
        }
    }

    // Only pictures of an allowed kind are kept, and only those that are
    // pictures of their kind are shown.
    auto keptPicture = [&dir](const char* pattern, const char* name) {
        const std::string file = firstFileLike(dir, pattern);
        const std::string ext = AllowedPictureExtension(file);
        if (ext.empty())
            return std::string();
        const std::string path = dir + name + ext;
        std::string bytes;
        bool tooLarge = false;
        if (!readFileUpTo(path, static_cast<size_t>(kBoardPictureMaxBytes), bytes, &tooLarge) || tooLarge ||
            !BoardPictureRefusal("", bytes, ext, file).empty())
            return std::string();
        return path;
    };
    files.titlePath = keptPicture("title.*", "title");
    files.backPath = keptPicture("back.*", "back");
    // The settings are kept for the window's page, which shows them when
    // its own fetch fails.
    const bool settingsKept = !KeptBoardText(BoardText::Settings, dir).empty();
    // A kept picture is asked for again only when told to: shown as kept.
    if (!fetchAgain) {
        if (!files.titlePath.empty())
            files.kept.push_back(BoardInfoPartName(BoardInfoPart::TitlePicture));
        if (!files.backPath.empty())
            files.kept.push_back(BoardInfoPartName(BoardInfoPart::BackPicture));
    }
    auto done = [&files, &headShown](bool settingsShown) {
        files.ok = headShown || settingsShown || !files.titlePath.empty() || !files.backPath.empty();
        if (!files.ok) {
            files.stale = false;
            files.why = joined(files.problems, " / ");
        }
        return files;
    };
    if (!fetchAgain && !files.titlePath.empty() && !files.backPath.empty())
        return done(settingsKept);

    const BoardInfoAnswer setting =
        FetchBoardInfoFile(settings, BoardInfoPart::Settings, boardUrl + "SETTING.TXT", cancelled, known);
    told(setting);
    if (!setting.ok) {
        // The kept pictures stay as they are, and are shown; those missing
        // stay missing, whatever the board names.
        problem(BoardInfoPart::Settings, setting.why);
        if (fetchAgain)
            files.stale = files.stale || !files.titlePath.empty() || !files.backPath.empty();
        return done(settingsKept);
    }
    keep(BoardInfoPart::Settings, dir + "SETTING.TXT", setting.body);
    files.fetched.push_back(BoardInfoPartName(BoardInfoPart::Settings));
    auto value = [&](const char* key) { return BoardSettingValue(setting.body, key); };
    // The kept pictures of a name other than keep (all when keep is "").
    auto dropKept = [&dir](const char* pattern, const std::string& keepPath) {
        const QStringList found =
            QDir(QString::fromStdString(dir)).entryList({QLatin1String(pattern)}, QDir::Files, QDir::Name);
        for (const QString& f : found) {
            const std::string path = dir + f.toStdString();
            if (path != keepPath && !AllowedPictureExtension(path).empty())
                QFile::remove(QString::fromStdString(path));
        }
    };
    // The picture named by the first of two SETTING.TXT keys, its address
    // made whole against where SETTING.TXT came from, fetched into the
    // board's folder as name + its extension; kept is the one kept, which
    // stays when the new one does not come whole as a picture of its kind.
    auto cachePicture = [&](BoardInfoPart part, const char* key, const char* other, const char* name,
                            const char* pattern, const std::string& kept) {
        std::string v = trimText(value(key));
        if (v.empty())
            v = trimText(value(other));
        const std::string url = BoardPictureUrl(setting.url, v);
        const std::string ext = AllowedPictureExtension(url);
        if (url.empty() || ext.empty()) {
            // The board names no picture of its own any more.
            dropKept(pattern, "");
            return std::string();
        }
        const std::string path = dir + name + ext;
        const BoardInfoAnswer picture = FetchBoardInfoFile(settings, part, url, cancelled);
        if (picture.ok && keep(part, path, picture.body)) {
            dropKept(pattern, path);
            files.fetched.push_back(BoardInfoPartName(part));
            return path;
        }
        if (!picture.ok)
            problem(part, picture.why);
        if (!kept.empty())
            files.stale = true;
        return kept;
    };
    if (fetchAgain || files.titlePath.empty())
        files.titlePath = cachePicture(BoardInfoPart::TitlePicture, "BBS_TITLE_PICTURE", "BBS_FIGUREHEAD", "title",
                                       "title.*", files.titlePath);
    if (fetchAgain || files.backPath.empty())
        files.backPath = cachePicture(BoardInfoPart::BackPicture, "BBS_BG_PICTURE", "BBS_BACKGROUND", "back",
                                      "back.*", files.backPath);
    return done(true);
}

std::string BoardInfoStatusText(const BoardInfoFiles& files)
{
    if (!files.ok)
        return utf8ToSjis("看板を取得できませんでした: ") + files.why;
    if (!files.problems.empty())
        return utf8ToSjis(files.stale ? "看板を再取得できなかったため、保存してある内容を表示します: "
                                      : "看板の一部を取得できませんでした: ") +
               joined(files.problems, " / ");
    if (!files.fetched.empty())
        return utf8ToSjis("看板を取得しました: ") + joined(files.fetched, utf8ToSjis("、")) +
               (files.kept.empty() ? std::string()
                                   : utf8ToSjis(" (保存してある内容: ") + joined(files.kept, utf8ToSjis("、")) + ")");
    return utf8ToSjis("保存してある看板を表示します。");
}

std::string BoardInfoSignNote(const BoardInfoFiles& files)
{
    std::string note;
    auto line = [&note](const std::string& text) {
        if (!note.empty())
            note += "\n";
        note += text;
    };
    // The reader cannot tell a kept copy from what the server says now.
    if (!files.kept.empty())
        line(utf8ToSjis("保存してある内容を表示しています (「再取得」でサーバーから取り直します): ") +
             joined(files.kept, utf8ToSjis("、")));
    if (files.headEmpty)
        line(utf8ToSjis("サーバーの head.txt は空でした。"));
    if (files.problems.empty())
        return note;
    line(utf8ToSjis(files.stale ? "取得できなかったものは、保存してある内容を表示します。"
                                : "取得できなかったものがあります。"));
    for (const std::string& p : files.problems)
        line(p);
    return note;
}
