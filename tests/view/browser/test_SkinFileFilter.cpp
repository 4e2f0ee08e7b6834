// Which file addresses a page may read: the real files inside the skin
// folder, on a small tree of folders, files and links made for each run.
#include "view/browser/SkinFileFilter.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <filesystem>
#include <string>

namespace {

using testsupport::TempDir;
using testsupport::writeFile;
namespace fs = std::filesystem;

// The address of a name on disk, every byte but "/" and the plain ones
// escaped, as a skin's address is written.
QUrl fileUrl(const std::string& path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode);
}

TEST(SkinFileFilter, OnlyRealFilesInsideTheSkinFolderAreServed)
{
    TempDir root;
    const std::string skin = root.file("表ソ/skin/");
    // Folders unpacked with the Shift_JIS names of 表 and ソ, whose second
    // bytes are backslashes.
    const std::string sjisSkin = root.file("\x95\x5c\x83\x5c/skin/");
    writeFile(sjisSkin + "\x95\x5c/pic.png", "p");
    writeFile(root.file("\x95\x5c\x83\x5c/outside.png"), "o");
    writeFile(skin + "pic.png", "p");
    writeFile(skin + "Mine/style.css", "s");
    writeFile(skin + "module/a\\b.js", "m");  // a backslash is a plain byte of a name here
    writeFile(root.file("表ソ/skin2/pic.png"), "sibling");
    writeFile(root.file("表ソ/outside.png"), "o");
    fs::create_symlink(root.file("表ソ/outside.png"), skin + "out.png");
    fs::create_symlink(root.file("表ソ"), skin + "up");
    fs::create_symlink(skin + "pic.png", skin + "Mine/same.png");
    fs::create_symlink(skin, root.file("via-link"));
    const std::string skinUrl = fileUrl(skin).toString(QUrl::FullyEncoded).toStdString();

    const struct {
        const char* what;
        QUrl url;
        bool served;
    } cases[] = {
        {"a file in the folder", fileUrl(skin + "pic.png"), true},
        {"a file of a skin below it", fileUrl(skin + "Mine/style.css"), true},
        {"a name holding a backslash", fileUrl(skin + "module/a\\b.js"), true},
        {"a link inside to a file inside", fileUrl(skin + "Mine/same.png"), true},
        {"the host localhost", QUrl(QString::fromStdString("file://localhost" + skinUrl.substr(7) + "pic.png")), true},
        {"a sibling whose name begins with the folder's", fileUrl(root.file("表ソ/skin2/pic.png")), false},
        {"a climb out with ..", QUrl(QString::fromStdString(skinUrl + "../outside.png")), false},
        {"a climb out with encoded dots", QUrl(QString::fromStdString(skinUrl + "%2E%2E/outside.png")), false},
        {"a link inside to a file outside", fileUrl(skin + "out.png"), false},
        {"a linked folder inside that leads out", fileUrl(skin + "up/outside.png"), false},
        {"an encoded / that climbs out", QUrl(QString::fromStdString(skinUrl + "..%2Foutside.png")), false},
        {"an encoded / to a file inside", QUrl(QString::fromStdString(skinUrl + "Mine%2Fstyle.css")), false},
        {"a missing file", fileUrl(skin + "gone.png"), false},
        {"the folder itself", fileUrl(skin), false},
        {"a folder inside", fileUrl(skin + "Mine/"), false},
        {"another host", QUrl(QString::fromStdString("file://example.com" + skinUrl.substr(7) + "pic.png")), false},
        {"not a file address", QUrl(QString::fromStdString("http://127.0.0.1" + skinUrl.substr(7) + "pic.png")), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(skinFolderServes(skin, c.url), c.served) << c.what << ": " << c.url.toString().toStdString();

    EXPECT_TRUE(skinFolderServes(sjisSkin, fileUrl(sjisSkin + "\x95\x5c/pic.png")));
    EXPECT_FALSE(skinFolderServes(sjisSkin, fileUrl(sjisSkin + "\x95\x5c/../../outside.png")));

    // The folder's own name may pass through a link (a data root reached
    // through one): its real files are served, and only those.
    EXPECT_TRUE(skinFolderServes(root.file("via-link/"), fileUrl(skin + "pic.png")));
    EXPECT_TRUE(skinFolderServes(root.file("via-link"), fileUrl(root.file("via-link/Mine/style.css"))));
    EXPECT_FALSE(skinFolderServes(root.file("via-link/"), fileUrl(root.file("via-link/out.png"))));
    // No folder, or one that is not there, serves nothing.
    EXPECT_FALSE(skinFolderServes(std::string(), fileUrl(skin + "pic.png")));
    EXPECT_FALSE(skinFolderServes(root.file("gone/"), fileUrl(root.file("gone/pic.png"))));
}

}  // namespace
