// The message window's save button: where the text goes and in what form.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

#include <filesystem>

#include "mainwin/window/TFrmMessBox.h"
#include "platform/Sjis.h"
#include "shared/Settings.h"
#include "support/TestSupport.h"

namespace {

TEST(TextViewerSave, ANameWithoutExtensionGetsTxt)
{
    const struct {
        const char* chosen;
        const char* saved;
    } rows[] = {
        {"/d/keys", "/d/keys.txt"},
        {"/d/keys.txt", "/d/keys.txt"},
        {"/d/keys.log", "/d/keys.log"},
        {"/d.v2/keys", "/d.v2/keys.txt"},  // a dot in a folder is no extension
        {"/d/.keys", "/d/.keys.txt"},
        {"/d/キー一覧", "/d/キー一覧.txt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(withTextExtension(QString::fromUtf8(r.chosen)), QString::fromUtf8(r.saved)) << r.chosen;
}

TEST(TextViewerSave, TheTextIsWrittenAsShiftJisLinesIntoTheFileChosen)
{
    testsupport::TempDir dir;
    resetSettings();
    Cfg.ExePath = dir.file("プログラム/");
    const std::string folder = dir.file("保存先/");
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    auto* box = new TFrmMessBox(nullptr, utf8ToSjis("一行目\n二行目\rthird"));
    box->show();
    ASSERT_TRUE(testsupport::spinUntil([box] { return !box->MemText->toPlainText().isEmpty(); }));
    std::vector<QString> asked;
    QString answer = QFile::decodeName(QByteArray::fromStdString(folder + "キー"));
    box->chooseSaveFile = [&](const QString& start) {
        asked.push_back(start);
        return answer;
    };
    box->ButSaveFile->click();
    EXPECT_EQ(testsupport::readFile(folder + "キー.txt"), utf8ToSjis("一行目\r\n二行目\r\nthird\r\n"));
    EXPECT_EQ(asked, std::vector<QString>{QString::fromUtf8(Cfg.ExePath.c_str())});
    EXPECT_FALSE(testsupport::fileExists(folder + "キー"));

    // Cancelled: nothing is written.
    answer.clear();
    box->ButSaveFile->click();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::u8path(folder)),
                            std::filesystem::directory_iterator{}),
              1);
    box->close();
    QCoreApplication::processEvents();
    resetSettings();
}

}  // namespace
