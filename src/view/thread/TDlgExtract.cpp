/*
 * Asks for the conditions by which posts are extracted and leaves them in Cfg. Each showing runs
 * FormShow, which offers the names, mails and IDs found in the thread's stored posts. ButExecClick
 * has ParseResNumberList turn the typed post numbers into a comma-framed list, then stores all the
 * conditions and accepts; with every field blank it clears them and rejects. Text is handled in
 * Shift_JIS and converted only at the widgets. ExecExtractDialog runs the dialog, or a function
 * set in its place.
 */
#include "view/thread/TDlgExtract.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "view/render/Linkify.h"

namespace {

// While empty, the dialog runs by its own exec(); otherwise the function's return value stands for
// the dialog's result.
std::function<int(TDlgExtract&)> g_runner;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

std::string withoutBold(std::string_view s) {
    return sjisReplaceAll(sjisReplaceAll(s, "<b>", "", true), "</b>", "", true);
}

// Adds text to the combo's list unless it is empty or there already
// (compared without case).
void addOnce(QComboBox* box, const std::string& sjis) {
    if (sjis.empty()) return;
    const QString text = sjisToQString(sjis);
    // The first spelling met is the one that stays: after "Bob", a later "bob" is not added.
    if (box->findText(text, Qt::MatchFixedString) < 0) box->addItem(text);
}

std::string trimmedSjis(const QString& text) { return trimText(qstringToSjis(text)); }

bool isNumber(const std::string& s) {
    // Nine digits at most keep std::stoi within range, as 999999999 still fits a 32-bit int.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Returns the numbers with a comma on both sides of each, "" when there are none, or a Shift_JIS
// message for bad input. "1,3-5" gives ",1,3,4,5,", so a search for ",1," cannot hit 11. The
// caller knows a message by the word "不正" in it, which both messages must therefore keep.
std::string ParseResNumberList(const std::string& numbers) {
    const std::string bad = utf8ToSjis("レス番号指定に不正な指定があるようです。");
    // Full-width commas and blanks as their half-width forms; digits and
    // dashes through the anchor conversion.
    std::string half;
    for (size_t i = 0; i < numbers.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(numbers[i]);
        // 0x81 0x43 is the full-width comma and 0x81 0x40 the full-width blank in Shift_JIS.
        if (c == 0x81 && i + 1 < numbers.size() && static_cast<unsigned char>(numbers[i + 1]) == 0x43) {
            half += ',';
            ++i;
        } else if (c == 0x81 && i + 1 < numbers.size() && static_cast<unsigned char>(numbers[i + 1]) == 0x40) {
            half += ' ';
            ++i;
        } else {
            half += numbers[i];
        }
    }
    // The added comma closes the last entry, so the loop needs no extra step after its end. Blanks
    // are dropped everywhere, which lets "3 - 5" read as a range.
    std::string text = trimText(anchorToHalfWidth(half)) + ",";
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());

    std::string current, start, collected;
    bool ranged = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '-') {
            // A dash needs a number before it, so "-5" and "3--5" are both refused.
            if (current.empty()) return bad;
            start = current;
            ranged = true;
            current.clear();
        } else if (c == ',') {
            if (ranged) {
                if (!isNumber(start) || !isNumber(current)) return bad;
                const int from = std::stoi(start);
                const int to = std::stoi(current);
                // A range must rise: "5-3" is refused, and so is "4-4".
                if (from >= to) return start + "-" + current + utf8ToSjis(" は不正です。");
                for (int n = from; n <= to; ++n) collected += "," + std::to_string(n);
                ranged = false;
                start.clear();
            } else {
                collected += "," + current;
            }
            // Each entry starts from nothing; start and ranged are reset above only where a range
            // was just closed.
            current.clear();
        } else {
            current += c;
            // Multi-byte characters stay whole.
            const unsigned char u = static_cast<unsigned char>(c);
            if (((u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC)) && i + 1 < text.size()) current += text[++i];
        }
    }
    collected += ",";
    // Empty input has left only commas by now, and the caller takes "" to mean that no numbers
    // were given.
    if (collected.find_first_not_of(',') == std::string::npos) return {};
    return collected;
}

TDlgExtract::TDlgExtract(QWidget* owner, TCh2Thread* thread) : QDialog(owner), Thread(thread) {
    setObjectName(QStringLiteral("DlgExtract"));
    setWindowTitle(q("抽出"));
    auto* column = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto combo = [this](const char* name) {
        auto* box = new QComboBox(this);
        box->setObjectName(QLatin1String(name));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        return box;
    };
    CmbName = combo("CmbName");
    CmbMail = combo("CmbMail");
    CmbID = combo("CmbID");
    EdtText = new QLineEdit(this);
    EdtText->setObjectName(QStringLiteral("EdtText"));
    EdtResNo = new QLineEdit(this);
    EdtResNo->setObjectName(QStringLiteral("EdtResNo"));
    CmbType = new QComboBox(this);
    CmbType->setObjectName(QStringLiteral("CmbType"));
    // The index of the choice is stored as Cfg.ExtractMode, 0 for all conditions and 1 for any of
    // them, so the order of these two items matters.
    CmbType->addItems({q("全て含む"), q("いずれか")});
    ChkUpperLower = new QCheckBox(q("大文字/小文字の区別"), this);
    ChkUpperLower->setObjectName(QStringLiteral("ChkUpperLower"));
    ChkBregexp = new QCheckBox(q("正規表現"), this);
    ChkBregexp->setObjectName(QStringLiteral("ChkBregexp"));
    // The box is in no layout and stays hidden; it only carries the stored switch between FormShow
    // and done.
    ChkBregexp->hide();
    connect(ChkBregexp, &QCheckBox::clicked, this, [this] { ChkBregexpClick(); });
    form->addRow(q("名前"), CmbName);
    form->addRow(q("Mail"), CmbMail);
    form->addRow(q("ID"), CmbID);
    form->addRow(q("本文"), EdtText);
    form->addRow(q("レス番号"), EdtResNo);
    form->addRow(q("上記の条件を"), CmbType);
    column->addLayout(form);
    column->addWidget(ChkUpperLower);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* exec = buttons->addButton(q("実行"), QDialogButtonBox::AcceptRole);
    exec->setObjectName(QStringLiteral("ButExec"));
    exec->setDefault(true);
    QPushButton* cancel = buttons->addButton(q("キャンセル"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("ButCancel"));
    // The clicked signal is used rather than the button box's accepted, because ButExecClick
    // decides itself whether the dialog closes, stays open or rejects.
    connect(exec, &QPushButton::clicked, this, [this] { ButExecClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* help = buttons->addButton(q("ヘルプ(&H)..."), QDialogButtonBox::HelpRole);
    help->setObjectName(QStringLiteral("ButHelp"));
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic("use_thread.html#Extract"); });
    column->addWidget(buttons);
}

void TDlgExtract::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Every showing fills the name, mail and ID boxes anew from the posts stored at that time. The
    // text and number fields are not reset here, so they keep what was typed.
    FormShow();
}

void TDlgExtract::FormShow() {
    restoreWindowPlace(*this, QPoint(Cfg.Extract.Form_Left, Cfg.Extract.Form_Top));
    // Regular expressions are never offered; a stored switch only keeps the
    // case box off for this showing.
    shown_ = true;
    // setChecked does not emit clicked, so unchecking the box again below does not run
    // ChkBregexpClick and the case box stays as set here.
    ChkBregexp->setChecked(Cfg.Extract.RegMode);
    ChkUpperLower->setEnabled(!Cfg.Extract.RegMode);
    ChkBregexp->setChecked(false);
    ChkBregexp->hide();
    CmbType->setCurrentIndex(0);
    CmbName->clear();
    CmbMail->clear();
    CmbID->clear();
    if (!Thread) return;
    // The lock is held for the whole loop because line refers directly into the thread's list.
    std::lock_guard<std::recursive_mutex> hold(Thread->ListLock);
    DatFields f;
    for (const std::string& line : Thread->DatLines.lines()) {
        ParseDatLine(line, Thread->DatFormat, Thread->FieldCount, f);
        addOnce(CmbName, withoutBold(f.name));
        addOnce(CmbMail, f.mail);
        addOnce(CmbID, f.idText);
    }
    // An empty combo box selects the first item it receives, which would leave the first poster's
    // values standing as conditions. Index -1 leaves the edit fields blank.
    CmbName->setCurrentIndex(-1);
    CmbMail->setCurrentIndex(-1);
    CmbID->setCurrentIndex(-1);
}

void TDlgExtract::ButExecClick() {
    const std::string list = ParseResNumberList(qstringToSjis(EdtResNo->text()));
    // The numbers are checked before anything is stored, so after a message the dialog stays open
    // and the earlier conditions still stand.
    if (list.find(utf8ToSjis("不正")) != std::string::npos) {
        ShowMessageBox("", list);
        return;
    }
    std::string name = trimmedSjis(CmbName->currentText());
    std::string mail = trimmedSjis(CmbMail->currentText());
    std::string id = trimmedSjis(CmbID->currentText());
    std::string text = trimmedSjis(EdtText->text());
    if (name.empty() && mail.empty() && id.empty() && text.empty() && list.empty()) {
        Cfg.ExtractName = std::string();
        Cfg.ExtractMail = std::string();
        Cfg.ExtractId = std::string();
        Cfg.ExtractText = std::string();
        Cfg.ExtractResList = std::string();
        // Mode -1 lies outside the two choices of CmbType and goes with the emptied conditions.
        // The dialog rejects here, yet unlike a plain cancel it has cleared what was stored.
        Cfg.ExtractMode = -1;
        Cfg.ExtractCaseSensitive = false;
        reject();
        return;
    }
    const bool exact = ChkUpperLower->isChecked();
    // Without case distinction the conditions are stored in lower case already, so the posts
    // compared with them need the same folding; ExtractCaseSensitive tells which form was stored.
    if (!exact) {
        name = sjisToLowerAscii(name);
        mail = sjisToLowerAscii(mail);
        id = sjisToLowerAscii(id);
        text = sjisToLowerAscii(text);
    }
    Cfg.ExtractCaseSensitive = exact;
    Cfg.ExtractName = name;
    Cfg.ExtractMail = mail;
    Cfg.ExtractId = id;
    Cfg.ExtractText = text;
    Cfg.ExtractResList = list;
    Cfg.ExtractMode = CmbType->currentIndex();
    accept();
}

void TDlgExtract::ChkBregexpClick() { ChkUpperLower->setEnabled(!ChkBregexp->isChecked()); }

void TDlgExtract::done(int result) {
    Cfg.Extract.Form_Top = windowPlace(*this).y();
    Cfg.Extract.Form_Left = windowPlace(*this).x();
    // A dialog that was not shown has not read the stored switch, and writing its unset box back
    // would lose that switch.
    if (shown_) Cfg.Extract.RegMode = ChkBregexp->isChecked();
    QDialog::done(result);
}

int ExecExtractDialog(TDlgExtract& dlg) { return g_runner ? g_runner(dlg) : dlg.exec(); }

void setExtractDialogRunner(std::function<int(TDlgExtract&)> runner) { g_runner = std::move(runner); }
