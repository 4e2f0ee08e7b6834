// The message window's save button: where the text goes and in what form.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <filesystem>

#include "mainwin/window/TFrmMessBox.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/settings/Settings.h"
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

// Enter does what it does in a dialog whose default button is 閉じる: it
// presses the button that has the keys, and closes the window from anywhere
// else.
TEST(TextViewerKeys, EnterPressesTheFocusedButtonElseCloses)
{
    resetSettings();
    const struct {
        const char* what;
        QPushButton* TFrmMessBox::*button;  // the button with the keys; null: the text
        Qt::Key key;
        bool closes;
    } rows[] = {
        {"the text, Return", nullptr, Qt::Key_Return, true},
        {"the text, the keypad's Enter", nullptr, Qt::Key_Enter, true},
        {"閉じる", &TFrmMessBox::ButClose, Qt::Key_Return, true},
        {"保存", &TFrmMessBox::ButSaveFile, Qt::Key_Return, false},
    };
    for (const auto& r : rows) {
        QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, "text");
        int asked = 0;
        box->chooseSaveFile = [&asked](const QString&) {
            ++asked;
            return QString();
        };
        box->show();
        box->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(box.data(), testsupport::kLiveness)) << r.what;
        QWidget* focus = r.button ? static_cast<QWidget*>(box->*r.button) : box->MemText;
        focus->setFocus();
        ASSERT_TRUE(testsupport::spinUntil([&] { return focus->hasFocus(); })) << r.what;
        QTest::keyClick(focus, r.key);
        EXPECT_EQ(!box || !box->isVisible(), r.closes) << r.what;
        EXPECT_EQ(asked, r.closes ? 0 : 1) << r.what;
        delete box.data();
    }
    resetSettings();
}

// A text of tab-cut lines, such as the list of keys (category, command, key),
// shows in columns: every line's second and third cells start at the same
// place, whatever the widths of the cells before them, and no line wraps.
TEST(TextViewerColumns, TabCutLinesShowInAlignedColumns)
{
    resetSettings();
    const char* lines[] = {
        "ファイル(F)\t終了(X)\tAlt+X",
        "スレッド(T)\tスレッドのタイトルとアドレスをコピー(C)\tShift+Ctrl+C",
        "表示(V)\tWW\tF5",
        "i\tiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiiii\tEsc",
    };
    std::string text;
    for (const char* line : lines)
        text += utf8ToSjis(line) + "\r\n";
    auto* box = new TFrmMessBox(nullptr, text);
    box->show();
    ASSERT_TRUE(testsupport::spinUntil([box] { return !box->MemText->toPlainText().isEmpty(); }));
    QCoreApplication::processEvents();
    QTextDocument* doc = box->MemText->document();
    std::vector<int> second, third;
    for (int i = 0; i < 4; ++i) {
        const QTextBlock block = doc->findBlockByNumber(i);
        ASSERT_TRUE(block.isValid());
        const int tab1 = static_cast<int>(block.text().indexOf(QLatin1Char('\t')));
        const int tab2 = static_cast<int>(block.text().indexOf(QLatin1Char('\t'), tab1 + 1));
        QTextCursor cursor(block);
        cursor.setPosition(block.position() + tab1 + 1);
        second.push_back(box->MemText->cursorRect(cursor).x());
        cursor.setPosition(block.position() + tab2 + 1);
        third.push_back(box->MemText->cursorRect(cursor).x());
        EXPECT_EQ(block.layout()->lineCount(), 1) << "line " << i << " wraps";
    }
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(second[i], second[0]) << "line " << i;
        EXPECT_EQ(third[i], third[0]) << "line " << i;
    }
    // The columns do not overlap: the widest command ends before the keys.
    const QFontMetrics metrics(box->MemText->font());
    EXPECT_GT(third[0] - second[0], metrics.horizontalAdvance(QStringLiteral("スレッドのタイトルとアドレスをコピー(C)")));
    box->close();
    QCoreApplication::processEvents();
    resetSettings();
}

// The window takes the size of its text at the user's font, whatever size
// the last one had when it closed (the list of keys, 600 x 800): a two-line
// message shows whole in a window no larger than it needs, each line on one
// row; a text longer than the screen scrolls inside a window within it; a
// very long line wraps inside a window within the screen's width and shows
// whole. Its place is the last one's.
TEST(TextViewerSize, ItTakesTheSizeOfItsText)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char* what;
        std::string text;
        bool scrolls;
        int rows;  // the rows it shows, wrapped; 0: not counted
    } cases[] = {
        {"two lines", utf8ToSjis("板一覧を更新しました。\r\n新しい板: 3"), false, 2},
        {"longer than the screen", std::string(), true, 0},
        {"one very long line", utf8ToSjis(std::string(600 * 3, 'x').replace(0, 0, "長い行")), false, 0},
    };
    std::string longText;
    for (int i = 0; i < 300; ++i)
        longText += utf8ToSjis("スレッド(T)\tスレッドのタイトルとアドレスをコピー(C)\tShift+Ctrl+C") + "\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        Cfg.MessBox.Form_Top = 120;
        Cfg.MessBox.Form_Left = 80;
        Cfg.MessBox.Form_Width = 600;
        Cfg.MessBox.Form_Height = 800;
        QPointer<TFrmMessBox> box = new TFrmMessBox(nullptr, c.text.empty() ? longText : c.text);
        box->show();
        ASSERT_TRUE(testsupport::spinUntil([&] { return !box->MemText->toPlainText().isEmpty(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(windowPlace(*box), QPoint(80, 120)) << "the last window's place";
        EXPECT_LE(box->width(), screen.width());
        EXPECT_LE(box->height(), screen.height());
        QTextDocument* doc = box->MemText->document();
        int rows = 0;
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            rows += b.layout()->lineCount();
        if (c.rows > 0) {
            EXPECT_EQ(rows, c.rows) << "a line wraps";
            EXPECT_LT(box->width(), 600);
            EXPECT_LT(box->height(), 300) << "taller than two lines need";
        }
        EXPECT_EQ(box->MemText->verticalScrollBar()->maximum() > 0, c.scrolls)
            << box->width() << "x" << box->height() << ", " << rows << " rows";
        box->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    resetSettings();
}

}  // namespace
