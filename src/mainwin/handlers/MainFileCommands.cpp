// The commands of the file menu: the sibling log importer, the active
// thread's log in the user's editor, its export as a dat file, a dat file
// taken into the active board, leaving the program; and the files dropped
// on the main window, which end in the same import and in the URL bar's way
// of opening an address.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <cctype>
#include <string>
#include <vector>

#include "mainwin/commands/Commands.h"
#include "mainwin/handlers/MainCommands.h"
#include "mainwin/panes/TFrmB.h"
#include "mainwin/window/TFrmMain.h"
#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/files/AtomicFile.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/AppEnvironment.h"
#include "shared/text/Jconvert.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/OutsideLaunch.h"
#include "shared/files/SafePath.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"
#include "view/thread/TFrmC.h"
#include "view/thread/TThBrows.h"

namespace {


constexpr int kInformationIcon = 0x40;
// The URL history keeps this many addresses, the latest first.

bool askOkCancel(const std::string& sjisText) {
    return uiMessageBox(kDefaultMessageCaption, sjisText, mbOkCancel | kInformationIcon) == idOk;
}

std::string lowerAscii(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// A thread log is named after its thread's key: digits and ".dat". Any other
// name would be a log no thread address ever finds.
bool isThreadLogName(const std::string& name) {
    if (name.size() <= 4 || lowerAscii(name.substr(name.size() - 4)) != ".dat") return false;
    const std::string key = name.substr(0, name.size() - 4);
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isdigit(c) != 0; }) &&
           isSafePathSegment(name);
}

// Why a file cannot be a thread log (Shift_JIS), or empty when it reads as
// one by the rules a fetched log is read by: text without NUL bytes, a
// first line of exactly four "<>" (name, mail, date, message, title) from
// which the layout is taken.
std::string datFileFault(const std::string& path) {
    const std::string name = GetLastPathSegment("/" + path);
    if (!isThreadLogName(name)) return sj("datファイルの名前がスレッドのキー(数字.dat)ではありません。");
    std::string bytes;
    if (!readWholeFile(path, bytes)) return sj("ファイルを読めませんでした。");
    if (bytes.empty()) return sj("ファイルが空です。");
    if (bytes.find('\0') != std::string::npos) return sj("datファイルではありません(テキストではありません)。");
    StringList lines;
    lines.setText(bytes);
    if (lines.count() == 0) return sj("ファイルが空です。");
    int format = -1, separators = 0;
    if (CountOccurrences("<>", lines[0]) != 4 || !DetectDatFormat({lines[0]}, format, separators) || format != 0)
        return sj("datファイルの1行目が読めません。");
    return {};
}

// The address of an Internet shortcut: key "URL" of its section
// "[InternetShortcut]", as Shift_JIS (a shortcut written in UTF-8 is
// converted). Empty when the file holds none.
std::string internetShortcutUrl(const std::string& path) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) return {};
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);  // a UTF-8 mark before the section
    StringList lines;
    lines.setText(bytes);
    bool inSection = false;
    for (const std::string& raw : lines.lines()) {
        const std::string line = trimText(raw);
        if (line.starts_with("[")) {
            inSection = lowerAscii(line) == "[internetshortcut]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos || lowerAscii(trimText(line.substr(0, eq))) != "url") continue;
        const std::string url = trimText(line.substr(eq + 1));
        return IsMultiByteUtf8(url) ? utf8ToSjis(url) : url;
    }
    return {};
}

// Outside programs start with an argument list, never through a shell.
// detail receives the system's reason when the program does not start.
bool startOutside(const MainCommands& m, const std::string& program, const std::vector<std::string>& args,
                  const std::string& folder, QString& detail) {
    if (m.startProgram) return m.startProgram(program, args, folder);
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    return StartOutsideProgramQuietly(QString::fromStdString(program), list, QString::fromStdString(folder), &detail);
}

}  // namespace

// --- file ---

void MainCommands::ActFileImportExecute() {
    const int answer = uiMessageBox(kDefaultMessageCaption,
                                    sj("データをインポートするためZavel2を終了させます。\nよろしいですか？"),
                                    mbYesNo | kInformationIcon);
    if (answer != idYes) return;
    const std::string importer = siblingProgram("Tandrel");
    if (importer.empty()) {
        uiMessageBox(kDefaultMessageCaption, sj("インポートソフトが見つかりません。"), mbOk);
        return;
    }
    // The importer works on the program's files: this program makes way for
    // it once it is there, whether or not it started. The window goes, so a
    // box says what did not start.
    QString detail;
    if (!startOutside(*this, importer, {}, Cfg.ExePath, detail))
        ShowMessageBox("", NotStartedText(sj("インポートソフト"), diskNameToSjis(importer), detail));
    w_.close();
}

void MainCommands::ActFileSaveToHTMLExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    // The file dialogs take their captions and filters as UTF-8.
    const std::string file = chooseSaveFile("HTMLファイルとして保存", Cfg.ExePath, t->Key + ".html",
                                            "HTML (*.html *.htm);;Text (*.txt)");
    if (file.empty()) return;
    // The display worker writes the whole page into the file and ends.
    TThBrows::Start(*t, nullptr, file, 0, false, false, false);
}

void MainCommands::ActFileOpenDatExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    const std::string editor = trimText(Cfg.Main.Editer);
    const QString program = sjisToQString(editor);
    if (editor.empty() || !QFileInfo(program).isFile()) {
        ShowMessageBox("", sj("エディタの設定が無効です。\n設定 - その他 で設定して下さい。"));
        return;
    }
    const std::string log = t->LogFilePath();
    if (log.empty() || !QFileInfo(QString::fromStdString(log)).isFile()) return;
    // The log's full path is the one argument; no shell reads it.
    QString detail;
    if (!startOutside(*this, QFileInfo(program).absoluteFilePath().toStdString(), {log}, "", detail))
        SayNotStarted(sj("エディタ"), editor, detail);
}

void MainCommands::ActFileOutputDatExecute() {
    TCh2Thread* t = activeThread();
    if (!t) return;
    if (datFolder_.empty()) datFolder_ = Cfg.ExePath;
    const std::string file = chooseSaveFile("datファイルとして出力", datFolder_, t->Key + ".dat",
                                            "datファイル(*.dat)");
    if (file.empty()) return;
    datFolder_ = QFileInfo(QString::fromStdString(file)).absolutePath().toStdString() + "/";
    // The lines as the thread holds them, in whichever layout, each ending
    // in one line feed.
    std::string bytes;
    {
        std::lock_guard<std::recursive_mutex> hold(t->ListLock);
        for (const std::string& line : t->DatLines.lines()) {
            bytes += line;
            bytes += '\n';
        }
    }
    if (!writeFileAtomic(file, bytes)) ShowMessageBox("", sj("ファイルを保存出来ませんでした。\n") + diskNameToSjis(file));
}

bool MainCommands::importDatFile(TCh2Board& board, const std::string& path) {
    const std::string fault = datFileFault(path);
    if (!fault.empty()) {
        ShowMessageBox("", sj("取り込めませんでした。\n") + diskNameToSjis(path) + "\n" + fault);
        return false;
    }
    if (board.ImportDat(path) != 1) {
        ShowMessageBox("", sj("取り込めませんでした。\n") + diskNameToSjis(path));
        return false;
    }
    return true;
}

void MainCommands::ActFileInputDatExecute() {
    TCh2Board* active = w_.PaneB->GetActiveBoard();
    if (!active) return;
    // The dialogs' loops may close the board's page: the board stays while
    // it is imported into.
    const std::shared_ptr<TCh2Board> board = active->shared_from_this();
    const std::string file = chooseOpenFile("datファイルを取り込む", "datファイル(*.dat)");
    if (file.empty()) return;
    const std::string question = sj("「") + board->Name + sj("」へ指定のファイルを取り込みます。");
    if (!askOkCancel(question) || board->Freed) return;
    TCh2Net* net = board->Net;  // the import refreshes the board's list
    if (importDatFile(*board, file) && net) net->SaveList(0);
}

void MainCommands::ActFileExitExecute() {
    // The settings dialog, while it shows, has the program's settings in
    // hand: the program does not end under it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("DlgConf") && top->isVisible()) return;
    // Closing may meet a fault on its way (a file it writes, a pane it
    // tears down); it is tried once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            w_.close();
            return;
        } catch (...) {
        }
    }
}

// --- dropped files and typed addresses ---

bool MainCommands::openTypedAddress(const std::string& sjisUrl) {
    const std::string url = trimText(sjisUrl);
    // A bare scheme names nothing to open.
    if (!IsWebSchemeUrl(url) || url.find("://") + 3 >= url.size()) return false;
    // The URL bar opens it, when there is one, so that it enters its list.
    auto* box = w_.findChild<QComboBox*>(QStringLiteral("CmbURL"));
    auto* go = w_.findChild<QAbstractButton*>(QStringLiteral("ButURLEnter"));
    if (box && go) {
        box->setEditText(sjisToQString(url));
        go->click();
        return true;
    }
    if (!Ch2Obj) return false;
    Ch2Obj->OpenUrl(url, -1, Cfg.Main.OnLine.get(), false, false);
    const int known = w_.UrlHistory.indexOf(url);
    if (known >= 0) w_.UrlHistory.remove(known);
    w_.UrlHistory.insert(0, url);
    while (w_.UrlHistory.count() > kUrlHistoryMax) w_.UrlHistory.remove(w_.UrlHistory.count() - 1);
    return true;
}

int MainCommands::dropFiles(const std::vector<std::string>& paths) {
    TCh2Board* active = w_.PaneB ? w_.PaneB->GetActiveBoard() : nullptr;
    // Kept while the questions' loops run, in which its page may close.
    const std::shared_ptr<TCh2Board> board = active ? active->shared_from_this() : nullptr;
    int imported = 0;
    for (const std::string& raw : paths) {
        const std::string path = trimText(raw);
        const QFileInfo info(QString::fromStdString(path));
        const std::string ext = lowerAscii(info.suffix().toStdString());
        if (ext == "dat") {
            // Only a board page takes a log; the fixed lists do not.
            if (!board) continue;
            const std::string question = sj("掲示板「") + board->Name + sj("」に登録します。よろしいですか？");
            if (!askOkCancel(question)) continue;
            // The question's loop may have closed the page: the board is
            // used only while it is still the active page's.
            if (w_.PaneB->GetActiveBoard() != board.get()) break;
            if (importDatFile(*board, path)) ++imported;
        } else if (ext == "url") {
            const std::string url = internetShortcutUrl(path);
            if (url.find("://") == std::string::npos) continue;
            if (!openTypedAddress(url)) SetStatusText(sj("開けないアドレスです: ") + url, StatusPaneMain, 0, false);
        }
    }
    if (imported > 0 && board && board->Net) board->Net->SaveList(0);
    return imported;
}
