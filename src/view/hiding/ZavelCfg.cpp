/*
 * Builds and runs the dialog that manages hidden posts, hidden threads and the rules for both. The
 * constructor calls build, which makes the widgets for all modes, and then fill, which loads the
 * record file and the one list that mode_ asks for. Edits change only the rows, whose kind is kept
 * as item data by setRowKind and read by rowKind. ButOKClick turns the rows back into lines, saves
 * them, and takes over the general settings only after that worked. Text is Shift_JIS in the files
 * and QString in the widgets, converted by the small helpers.
 */
#include "view/hiding/ZavelCfg.h"

#include <QBrush>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "model/fetch/DatLine.h"
#include "model/objects/ModelHelpers.h"
#include "model/fetch/SubjectLine.h"
#include "model/objects/TCh2Board.h"
#include "model/objects/TCh2Object.h"
#include "model/objects/TCh2Thread.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/hiding/HidingRules.h"

namespace {

// Literals pass through Shift_JIS like the text from files, so both reach the screen by the same
// conversion.
QString q(const char* utf8) { return sjisToQString(utf8ToSjis(utf8)); }
QString qs(const std::string& sjis) { return sjisToQString(sjis); }
std::string sj(const QString& text) { return qstringToSjis(text); }

// Removes every occurrence of tag, any case.
std::string removeTagNoCase(std::string text, std::string_view tag)
{
    // The tag must be given in lower case, because only the text is lowered, and it must not be
    // empty, or the loop would never end. Each round searches from the start again, so a tag that
    // forms when another is cut out goes too: "<b<b>>" becomes "<b>" and then nothing.
    for (;;) {
        const std::string lower = lowerAscii(text);
        const size_t at = lower.find(tag);
        if (at == std::string::npos)
            return text;
        text.erase(at, tag.size());
    }
}

std::string plainBody(const std::string& message)
{
    std::string body = DecodeHtmlEntities(StripAnchorTags(message));
    for (const char* tag : {"<br>", "</b>", "<b>"})
        body = removeTagNoCase(body, tag);
    return body;
}

// The first n bytes of Shift_JIS text, never cutting a double-byte character.
std::string cutBytes(const std::string& text, size_t n)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // These ranges are the lead bytes of double-byte characters. With n = 3 and two such
        // characters, the first takes i to 2, the second would need 4, and the result is 2 bytes
        // long. A lone lead byte at the very end may take i one past the size, which substr allows
        // for in a count.
        const size_t len = ((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) ? 2 : 1;
        if (i + len > n)
            break;
        i += len;
    }
    return text.substr(0, i);
}

QTreeWidget* makeList(const std::vector<const char*>& columns, bool multi)
{
    auto* list = new QTreeWidget;
    // Column 0 has no caption of its own and is kept for the hide kind. The given columns
    // therefore start at 1, and the text(1) to text(5) calls below depend on that.
    QStringList headers{QString()};
    for (const char* c : columns)
        headers << q(c);
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return list;
}

QComboBox* kindCombo(bool threeKinds)
{
    auto* box = new QComboBox;
    // The kind is stored as item data because the index does not always equal it: without the weak
    // kind, index 1 is ZavelTransparent, which is 2.
    for (int kind = ZavelNormal; kind <= ZavelTransparent; ++kind)
        if (threeKinds || kind != ZavelWeak)
            box->addItem(qs(std::string(ZavelCaption(kind))), kind);
    return box;
}

// Gives -1 when nothing is chosen, which setRowKind takes as "not hidden".
int comboKind(const QComboBox* box) { return box->currentIndex() < 0 ? -1 : box->currentData().toInt(); }

QComboBox* matchType()
{
    auto* box = new QComboBox;
    box->addItems({q("一致"), q("含む")});
    box->setCurrentIndex(1);
    return box;
}

bool fieldMatches(const QComboBox* type, const QString& wanted, const QString& value)
{
    // An exact match with an empty wanted text hits the rows whose value is empty too. For
    // "contains" an empty text must be ruled out, since every string contains it and all rows
    // would be hit.
    if (type->currentIndex() == 0)
        return value == wanted;
    return !wanted.isEmpty() && value.contains(wanted, Qt::CaseSensitive);
}

// A word with a TAB or a line break would make other rules in the file.
bool breaksRuleFile(const QString& word)
{
    return word.contains(QLatin1Char('\t')) || word.contains(QLatin1Char('\n')) || word.contains(QLatin1Char('\r'));
}

// Indexed by mode number, with entry 0 for the settings page, so the order must follow the modes.
const char* kPageMessages[] = {"あぼ～んの詳細設定を行います", "あぼ～んしたレスを戻します",
                               "全てのスレッドであぼ～んされます", "現在のスレッド内であぼ～んします",
                               "あぼ～んしたスレッドを戻せます", "全てのスレ一覧であぼ～んされます"};

}  // namespace

int TDlgZavel::rowKind(const QTreeWidgetItem* row)
{
    const QVariant v = row->data(0, Qt::UserRole);
    // A shown row has no data at all. The test is needed because toInt on an invalid QVariant
    // gives 0, which would read as ZavelNormal.
    return v.isValid() ? v.toInt() : -1;
}

void TDlgZavel::setRowKind(QTreeWidgetItem* row, int kind)
{
    // A hidden row stands out by its kind's colour across the whole row.
    static const QColor colours[] = {QColor(0xff, 0xff, 0xb3), QColor(0xb3, 0xff, 0xc6), QColor(0xff, 0xe8, 0xf3)};
    // A kind without a token counts as shown. This also keeps the colour index within 0 to 2, as
    // it is used only for hidden rows.
    const bool hidden = !ZavelToken(kind).empty();
    row->setData(0, Qt::UserRole, hidden ? QVariant(kind) : QVariant());
    row->setText(0, hidden ? qs(std::string(ZavelCaption(kind))) : QString());
    // The count is that of the row's own columns, so a row needs its texts before it gets its
    // kind.
    for (int c = 0; c < row->columnCount(); ++c)
        row->setBackground(c, hidden ? QBrush(colours[kind]) : QBrush());
}

// A thread serves the post modes and a board the mode that brings threads back. The other pointer
// stays unset, and the fill methods test for that.
TDlgZavel::TDlgZavel(QWidget* owner, TCh2Thread* thread, int mode) : QDialog(owner), mode_(mode), thread_(thread)
{
    build();
    fill();
}

TDlgZavel::TDlgZavel(QWidget* owner, TCh2Board* board, int mode) : QDialog(owner), mode_(mode), board_(board)
{
    build();
    fill();
}

TDlgZavel::~TDlgZavel() = default;

// Every page is made whatever the mode is, because the code after it uses members of several pages
// without asking which one is visible. Only the mode's own page and the settings become tabs.
void TDlgZavel::build()
{
    setWindowTitle(q("あぼ～ん管理"));
    auto* top = new QVBoxLayout(this);
    Pgc = new QTabWidget;
    top->addWidget(Pgc, 1);

    // Un-hide posts.
    auto* reZavel = new QWidget;
    {
        auto* l = new QVBoxLayout(reZavel);
        l->addWidget(new QLabel(q("元に戻すあぼ～んを選択してOKを押して下さい。")));
        LsvReZavel = makeList({"No", "名前", "Mail", "本文"}, true);
        l->addWidget(LsvReZavel);
    }
    // Post rules.
    auto* autoPage = new QWidget;
    {
        auto* l = new QVBoxLayout(autoPage);
        auto* row = new QHBoxLayout;
        CmbZavelTypeAuto = kindCombo(true);
        EdtKeyWord = new QLineEdit;
        row->addWidget(CmbZavelTypeAuto);
        row->addWidget(new QLabel(q("キーワード")));
        row->addWidget(EdtKeyWord, 1);
        l->addLayout(row);
        auto* lists = new QHBoxLayout;
        const char* names[] = {"名前", "Mail", "ID", "本文"};
        for (int f = 0; f < 4; ++f) {
            auto* box = new QGroupBox(q(names[f]));
            auto* bl = new QVBoxLayout(box);
            LsvRule[f] = makeList({"キーワード"}, false);
            bl->addWidget(LsvRule[f]);
            auto* add = new QPushButton(q("追加"));
            ButDel[f] = new QPushButton(q("削除"));
            ButDel[f]->setEnabled(false);
            auto* buttons = new QHBoxLayout;
            buttons->addWidget(add);
            buttons->addWidget(ButDel[f]);
            bl->addLayout(buttons);
            lists->addWidget(box);
            // f is captured by value, so each button keeps the number of its own list after the
            // loop has moved on.
            connect(add, &QPushButton::clicked, this, [this, f] { ButEntClick(f); });
            connect(ButDel[f], &QPushButton::clicked, this, [this, f] { ButDelClick(f); });
            connect(LsvRule[f], &QTreeWidget::itemSelectionChanged, this, [this, f] {
                // Choosing a rule copies its word to the input line, where it can be changed and
                // added as a new row. Clearing the selection leaves the input as it is.
                const auto rows = LsvRule[f]->selectedItems();
                ButDel[f]->setEnabled(!rows.isEmpty());
                if (!rows.isEmpty())
                    EdtKeyWord->setText(rows.front()->text(1));
            });
        }
        l->addLayout(lists, 1);
    }
    // Query.
    auto* query = new QWidget;
    {
        auto* l = new QVBoxLayout(query);
        auto* form = new QFormLayout;
        CmbZavelTypeQuery = kindCombo(true);
        form->addRow(CmbZavelTypeQuery);
        auto pair = [&](const char* label, QComboBox*& text, QComboBox*& type) {
            text = new QComboBox;
            text->setEditable(true);
            type = matchType();
            auto* h = new QHBoxLayout;
            h->addWidget(text, 1);
            h->addWidget(type);
            form->addRow(q(label), h);
        };
        pair("名前", CmbName, CmbNameType);
        pair("Mail", CmbMail, CmbMailType);
        pair("ID", CmbID, CmbIDType);
        EdtWord = new QLineEdit;
        form->addRow(q("本文"), EdtWord);
        UpdStart = new QSpinBox;
        UpdEnd = new QSpinBox;
        // 0 is allowed as "no range": rows count from 1, so 0 to 0 covers none of them.
        UpdStart->setRange(0, 1000);
        UpdEnd->setRange(0, 1000);
        // Each end pushes the other along, so start never exceeds end: raising start to 5 while
        // end is 0 makes end 5. The pair settles at once, as valueChanged comes only for a real
        // change.
        connect(UpdStart, &QSpinBox::valueChanged, this, [this](int v) { if (UpdEnd->value() < v) UpdEnd->setValue(v); });
        connect(UpdEnd, &QSpinBox::valueChanged, this, [this](int v) { if (UpdStart->value() > v) UpdStart->setValue(v); });
        auto* range = new QHBoxLayout;
        range->addWidget(UpdStart);
        range->addWidget(new QLabel(q("～")));
        range->addWidget(UpdEnd);
        auto* set = new QPushButton(QStringLiteral("Set"));
        auto* clear = new QPushButton(q("クリア"));
        range->addWidget(set);
        range->addWidget(clear);
        form->addRow(q("範囲"), range);
        l->addLayout(form);
        LsvRes = makeList({"No", "名前", "Mail", "ID", "本文"}, false);
        l->addWidget(LsvRes, 1);
        connect(set, &QPushButton::clicked, this, [this] { ButSetClick(); });
        connect(clear, &QPushButton::clicked, this, [this] { ButClearClick(); });
        connect(LsvRes, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* row) { LsvResToggle(row); });
        // The shortcut works only while the list itself has the focus, so a space typed in the
        // input fields stays a space. There may be no current row, which LsvResToggle accepts.
        auto* space = new QShortcut(QKeySequence(Qt::Key_Space), LsvRes, nullptr, nullptr, Qt::WidgetShortcut);
        connect(space, &QShortcut::activated, this, [this] { LsvResToggle(LsvRes->currentItem()); });
    }
    // Un-hide threads.
    auto* threReZavel = new QWidget;
    {
        auto* l = new QVBoxLayout(threReZavel);
        l->addWidget(new QLabel(q("元に戻すあぼ～んを選択してOKを押して下さい。")));
        LsvThreReZavel = makeList({"Dat", "タイトル", "ボード"}, true);
        l->addWidget(LsvThreReZavel);
    }
    // Title rules.
    auto* thAuto = new QWidget;
    {
        auto* l = new QVBoxLayout(thAuto);
        auto* row = new QHBoxLayout;
        // Weak is not offered, because ParseTitleRule takes only kinds 0 and 2.
        CmbZavelTypeThAuto = kindCombo(false);
        EdtThKeyword = new QLineEdit;
        auto* add = new QPushButton(q("追加"));
        row->addWidget(CmbZavelTypeThAuto);
        row->addWidget(new QLabel(q("キーワード")));
        row->addWidget(EdtThKeyword, 1);
        row->addWidget(add);
        l->addLayout(row);
        LsvThAuto = makeList({"キーワード"}, false);
        l->addWidget(LsvThAuto, 1);
        ButDelKeyword = new QPushButton(q("削除"));
        ButDelKeyword->setEnabled(false);
        l->addWidget(ButDelKeyword);
        connect(add, &QPushButton::clicked, this, [this] { ButEntKeywordClick(); });
        connect(ButDelKeyword, &QPushButton::clicked, this, [this] { ButDelKeywordClick(); });
        connect(LsvThAuto, &QTreeWidget::itemSelectionChanged, this, [this] {
            const auto rows = LsvThAuto->selectedItems();
            ButDelKeyword->setEnabled(!rows.isEmpty());
            if (!rows.isEmpty())
                EdtThKeyword->setText(rows.front()->text(1));
        });
    }
    // Settings.
    auto* settings = new QWidget;
    {
        auto* l = new QVBoxLayout(settings);
        ChkNoZavel = new QCheckBox(q("あぼ～んを一切しない。"));
        l->addWidget(ChkNoZavel);
        l->addWidget(new QLabel(q("(一時的にあぼ～んをやめる場合にチェックして下さい)")));
        auto* chain = new QGroupBox(q("連鎖あぼ～ん"));
        auto* cl = new QFormLayout(chain);
        ChkZavelChain = new QCheckBox(q("連鎖あぼ～んする"));
        CmbZavelTypeChain = new QComboBox;
        // The order is the meaning of the stored number, which ApplyFilters switches on: 0 keeps
        // the source's kind, 1 is normal, 2 weak and 3 transparent. That is one more than the
        // ZavelKind value.
        CmbZavelTypeChain->addItems({q("元あぼ～んと同じ"), q("あぼ～ん"), q("弱あぼ～ん"), q("透明あぼ～ん")});
        UpdChainLevel = new QSpinBox;
        UpdChainLevel->setRange(1, 999);
        ChkRangeAnchor = new QCheckBox(q("範囲アンカーも連鎖対象にする"));
        cl->addRow(ChkZavelChain);
        cl->addRow(q("道連れレスの処理"), CmbZavelTypeChain);
        cl->addRow(q("連鎖階層"), UpdChainLevel);
        cl->addRow(ChkRangeAnchor);
        l->addWidget(chain);
        l->addStretch(1);
        connect(ChkZavelChain, &QCheckBox::toggled, this, [this](bool on) {
            for (QWidget* w : std::initializer_list<QWidget*>{CmbZavelTypeChain, UpdChainLevel, ChkRangeAnchor})
                w->setEnabled(on);
        });
    }

    // Pages and captions are indexed by mode number from 1 to 5; entry 0 only fills the place.
    QWidget* pages[] = {nullptr, reZavel, autoPage, query, threReZavel, thAuto};
    const char* captions[] = {"", "りあぼ～ん", "自動あぼ～ん", "あぼ～んクエリ", "スレッドりあぼ～ん",
                              "スレッド自動あぼ～ん"};
    // The pages not shown become hidden children of the dialog. They are then deleted with it, and
    // the widget members on them stay valid for its whole life.
    for (int m = 1; m <= 5; ++m) {
        if (m == mode_)
            Pgc->addTab(pages[m], q(captions[m]));
        else
            pages[m]->setParent(this), pages[m]->hide();
    }
    // The settings tab must stay the last one, since pageChanged recognises it by its position.
    Pgc->addTab(settings, q("詳細設定"));
    // Connected after the last addTab on purpose: adding the first tab already changes the current
    // page, and pageChanged writes to PnlMessage, which is made only below.
    connect(Pgc, &QTabWidget::currentChanged, this, [this] { pageChanged(); });

    auto* bottom = new QHBoxLayout;
    PnlMessage = new QLabel;
    PnlMessage->setStyleSheet(QStringLiteral("QLabel { color: lime; background: grey; }"));
    bottom->addWidget(PnlMessage, 1);
    {
        // Wide enough for the longest of the messages the tabs show, so
        // none is cut and the row does not jump between tabs.
        int widest = 0;
        for (const char* text : kPageMessages)
            widest = std::max(widest, PnlMessage->fontMetrics().horizontalAdvance(q(text)));
        PnlMessage->setMinimumWidth(widest + 2 * PnlMessage->margin() + 8);
    }
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(q("キャンセル"));
    auto* help = new QPushButton(q("ヘルプ(&H)"));
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    bottom->addWidget(help);
    top->addLayout(bottom);
    // The dialog stays open when ButOKClick reports a failure, so the edits are not lost.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (ButOKClick())
            accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowHelpTopic("zavel.html"); });
    // At least the old fixed size, and never less than the content needs
    // (an explicit minimum would take the place of the layout's).
    setMinimumSize(top->totalMinimumSize().expandedTo(QSize(425, 280)));

    const WindowBounds& b = Cfg.ZavelCfg;
    // Bounds without a positive size mean that no place was stored, and the layout's own size is
    // used. A stored 300 x 200 opens as 425 x 280.
    if (b.Form_Width > 0 && b.Form_Height > 0)
        restoreWindowGeometry(*this, QRect(b.Form_Left, b.Form_Top, std::max(b.Form_Width, 425), std::max(b.Form_Height, 280)));
}

void TDlgZavel::pageChanged()
{
    // The settings page shows message 0 and the other tab the message of its mode. A mode outside
    // 0 to 5 also falls back to 0.
    const bool settingsPage = Pgc->currentIndex() == Pgc->count() - 1;
    const int m = settingsPage ? 0 : mode_;
    PnlMessage->setText(q(kPageMessages[m >= 0 && m <= 5 ? m : 0]));
}

void TDlgZavel::fill()
{
    // With neither a thread nor a board path_ stays empty and no record file is read. The rule
    // modes do not need one, as they take their lines from Ch2Obj.
    if (thread_)
        path_ = thread_->IndexFilePath();
    else if (board_)
        path_ = BoardIniPath(*board_);
    // The result of this load decides later what OK may do: a missing file can still be started by
    // the query page, an unreadable one blocks saving on all record pages.
    if (!path_.empty() && !fileLines_.loadFromFile(path_)) {
        // A file that is there but cannot be read is never written over.
        struct stat st {};
        fileState_ = ::stat(path_.c_str(), &st) == 0 ? FileUnreadable : FileMissing;
    }
    switch (mode_) {
    case ZavelModeReZavel: fillReZavel(); break;
    case ZavelModeAuto: fillAuto(); break;
    case ZavelModeQuery: fillQuery(); break;
    case ZavelModeThreadReZavel: fillThreReZavel(); break;
    case ZavelModeTitleAuto: fillThreAuto(); break;
    default: break;
    }
    if (mode_ == ZavelModeThreadReZavel)
        setWindowTitle(q("スレッドりあぼ～ん"));
    const ZavelSettings& z = Cfg.Zavel;
    ChkNoZavel->setChecked(z.NoZavel);
    ChkZavelChain->setChecked(z.ZavelChain);
    // An index outside the list would leave the box without a choice, and OK would then store -1.
    CmbZavelTypeChain->setCurrentIndex(std::clamp(z.ZavelTypeChain.get(), 0, 3));
    UpdChainLevel->setValue(z.ChainLevel);
    ChkRangeAnchor->setChecked(z.RangeAnchor);
    // Done here as well as in the toggled handler, because setChecked sends no signal when the box
    // already has that state. Without it the controls would stay enabled when chains are off.
    for (QWidget* w : std::initializer_list<QWidget*>{CmbZavelTypeChain, UpdChainLevel, ChkRangeAnchor})
        w->setEnabled(z.ZavelChain);
    Pgc->setCurrentIndex(0);
    // Called directly, since setting the tab that is already current sends no signal and the
    // message would stay empty.
    pageChanged();
}

// Lists the hide lines of the .idx file in file order and looks up each post's texts in the log.
// Other lines, such as "Mark=0", have no kind and are passed over.
void TDlgZavel::fillReZavel()
{
    if (!thread_)
        return;
    // The lock is held for the whole loop because the log lines and the thread's format fields are
    // read together.
    std::lock_guard lock(thread_->ListLock);
    DatFields f;
    for (int i = 0; i < fileLines_.count(); ++i) {
        const int kind = HideLineKind(fileLines_[i]);
        if (kind < 0)
            continue;
        const std::string key = HideLineKey(fileLines_[i]);
        const int n = TCh2Object::ToIntOrZero(key);
        std::string name, mail, body;
        // A line for a post the log no longer has is listed without texts.
        if (n >= 1 && n <= thread_->DatLines.count()) {
            // Post numbers start at 1 and the lines at 0.
            ParseDatLine(thread_->DatLines[n - 1], thread_->DatFormat, thread_->FieldCount, f);
            // Cut while still Shift_JIS, so the limit is 40 bytes, or 20 double-byte characters,
            // and no half character reaches the conversion.
            body = cutBytes(plainBody(f.message), 40);
            name = f.name;
            // Keeps the text between the first ">" and the next "<": "</b>Name<b>" gives "Name". A
            // name without tags passes whole.
            if (const size_t gt = name.find('>'); gt != std::string::npos)
                name = name.substr(gt + 1);
            name = name.substr(0, name.find('<'));
            mail = f.mail;
        }
        auto* row = new QTreeWidgetItem(LsvReZavel, {QString(), qs(key), qs(name), qs(mail), qs(body)});
        setRowKind(row, kind);
    }
}

void TDlgZavel::fillAuto()
{
    if (!Ch2Obj)
        return;
    const StringList& rules = Ch2Obj->PostRuleLines;
    for (int i = 0; i < rules.count(); ++i) {
        const std::string& line = rules[i];
        const size_t t1 = line.find('\t');
        if (t1 == std::string::npos)
            continue;
        const size_t t2 = line.find('\t', t1 + 1);
        // Without a second TAB the field runs to the end of the line and the kind is empty. The
        // check is looser than ParsePostRule, so a rule whose kind cannot be used is still listed
        // and can be deleted.
        const std::string field = trimText(line.substr(t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1));
        const std::string kind = t2 == std::string::npos ? std::string() : trimText(line.substr(t2 + 1));
        if (field.size() != 1 || field[0] < '0' || field[0] > '3')
            continue;
        // The field digit picks the list, which is why it is checked against 0 to 3 first.
        auto* row = new QTreeWidgetItem(LsvRule[field[0] - '0'], {QString(), qs(line.substr(0, t1))});
        setRowKind(row, TCh2Object::ToIntOrZero(kind));
    }
}

// Makes one row for each post of the log, in order, so row i is always post i + 1. ButSetClick
// relies on that for its range.
void TDlgZavel::fillQuery()
{
    if (!thread_)
        return;
    std::lock_guard lock(thread_->ListLock);
    DatFields f;
    for (int n = 1; n <= thread_->DatLines.count(); ++n) {
        ParseDatLine(thread_->DatLines[n - 1], thread_->DatFormat, thread_->FieldCount, f);
        const QString name = qs(removeTagNoCase(removeTagNoCase(f.name, "<b>"), "</b>"));
        const QString mail = qs(f.mail);
        const QString id = qs(f.idText);
        // The three boxes collect each distinct value once as a choice. Case counts, in line with
        // how fieldMatches compares.
        for (auto [box, text] : {std::pair{CmbName, name}, std::pair{CmbMail, mail}, std::pair{CmbID, id}})
            if (!text.isEmpty() && box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                box->addItem(text);
        auto* row = new QTreeWidgetItem(LsvRes, {QString(), QString::number(n), name, mail, id, qs(plainBody(f.message))});
        int kind = -1;
        const std::string key = std::to_string(n);
        for (int i = 0; i < fileLines_.count(); ++i) {
            if (HideLineKey(fileLines_[i]) != key)
                continue;
            const std::string value = fileLines_[i].substr(key.size() + 1);
            for (int k = ZavelNormal; k <= ZavelTransparent; ++k)
                if (value == ZavelToken(k))
                    kind = k;
            break;
        }
        setRowKind(row, kind);
    }
    // The first item added to an empty box becomes its choice. Taking it back keeps the first
    // post's name, mail and ID from acting as criteria that nobody set.
    for (QComboBox* box : {CmbName, CmbMail, CmbID})
        box->setCurrentIndex(-1);
    // Gives the Space key a row to work on from the start.
    if (LsvRes->topLevelItemCount() > 0)
        LsvRes->setCurrentItem(LsvRes->topLevelItem(0));
}

// Joins the hide lines of Board.ini with the board's subject lines by dat name to find the titles.
// A hidden thread that is no longer in the subject list gets no row, and its line stays in the
// file.
void TDlgZavel::fillThreReZavel()
{
    if (!board_)
        return;
    for (int i = 0; i < fileLines_.count(); ++i) {
        const int kind = HideLineKind(fileLines_[i]);
        if (kind < 0)
            continue;
        const std::string dat = HideLineKey(fileLines_[i]);
        for (int s = 0; s < board_->SubjectLines.count(); ++s) {
            const std::string& line = board_->SubjectLines[s];
            // A subject line begins with the dat name, so comparing the start is enough and only
            // the matching line is parsed.
            if (line.compare(0, dat.size(), dat) != 0)
                continue;
            std::string file, title;
            int count = 0;
            ParseSubjectLine(line, file, title, count);
            auto* row = new QTreeWidgetItem(LsvThreReZavel, {QString(), qs(dat), qs(title), qs(board_->Name)});
            setRowKind(row, kind);
            break;
        }
    }
}

// The word runs to the first TAB and the rest of the line is the kind. Rows keep the order of the
// lines, which is also the order they are written back in.
void TDlgZavel::fillThreAuto()
{
    if (!Ch2Obj)
        return;
    const StringList& rules = Ch2Obj->TitleRuleLines;
    for (int i = 0; i < rules.count(); ++i) {
        const std::string& line = rules[i];
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        auto* row = new QTreeWidgetItem(LsvThAuto, {QString(), qs(line.substr(0, tab))});
        setRowKind(row, TCh2Object::ToIntOrZero(trimText(line.substr(tab + 1))));
    }
}

// Only fills the input line; no rule exists until the add button is pressed.
void TDlgZavel::presetKeyword(const std::string& text) { EdtKeyWord->setText(qs(text)); }

void TDlgZavel::presetQuery(int field, const std::string& text)
{
    const QString t = qs(text);
    // The numbers are those of PostRuleField. Any other field is ignored.
    switch (field) {
    case 0: CmbName->setEditText(t); break;
    case 1: CmbMail->setEditText(t); break;
    case 2: CmbID->setEditText(t); break;
    case 3: EdtWord->setText(t); break;
    default: break;
    }
}

void TDlgZavel::ButEntClick(int field)
{
    // Blanks only serve to spot an empty word. The row gets the text as typed, since blanks at
    // either end are part of a rule's word.
    if (field < 0 || field > 3 || EdtKeyWord->text().trimmed().isEmpty() || breaksRuleFile(EdtKeyWord->text()))
        return;
    // Nothing is written yet: the row becomes a rule when ButOKClick goes through the lists.
    auto* row = new QTreeWidgetItem(LsvRule[field], {QString(), EdtKeyWord->text()});
    setRowKind(row, comboKind(CmbZavelTypeAuto));
}

void TDlgZavel::ButDelClick(int field)
{
    if (field < 0 || field > 3)
        return;
    // selectedItems gives a list of its own, so deleting rows while going through it does no harm.
    // Deleting an item also takes it out of its tree.
    for (QTreeWidgetItem* row : LsvRule[field]->selectedItems())
        delete row;
    ButDel[field]->setEnabled(false);
}

void TDlgZavel::LsvResToggle(QTreeWidgetItem* row)
{
    if (!row)
        return;
    // A hidden row of whatever kind becomes shown, and a shown one takes the kind chosen above the
    // list.
    setRowKind(row, rowKind(row) < 0 ? comboKind(CmbZavelTypeQuery) : -1);
}

void TDlgZavel::ButSetClick()
{
    const int kind = comboKind(CmbZavelTypeQuery);
    for (int i = 0; i < LsvRes->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = LsvRes->topLevelItem(i);
        // One hit is enough: a row counts when any text criterion matches or its number is in the
        // range. With the name "abc" and the range 3 to 5, posts 3 to 5 are set along with each
        // post whose name fits. Rows without a hit keep the kind they have, so several queries can
        // be added up.
        const bool hit = fieldMatches(CmbNameType, CmbName->currentText(), row->text(2)) ||
                         fieldMatches(CmbMailType, CmbMail->currentText(), row->text(3)) ||
                         fieldMatches(CmbIDType, CmbID->currentText(), row->text(4)) ||
                         (!EdtWord->text().isEmpty() && row->text(5).contains(EdtWord->text(), Qt::CaseSensitive)) ||
                         (i + 1 >= UpdStart->value() && i + 1 <= UpdEnd->value());
        if (hit)
            setRowKind(row, kind);
    }
}

void TDlgZavel::ButClearClick()
{
    // Clears every row, not only those the last query set. On OK the hide lines of these posts are
    // then removed.
    for (int i = 0; i < LsvRes->topLevelItemCount(); ++i)
        setRowKind(LsvRes->topLevelItem(i), -1);
}

void TDlgZavel::ButEntKeywordClick()
{
    // Here a kind must be chosen as well; without one the row would have no kind to write.
    if (EdtThKeyword->text().trimmed().isEmpty() || breaksRuleFile(EdtThKeyword->text()) ||
        CmbZavelTypeThAuto->currentIndex() < 0)
        return;
    auto* row = new QTreeWidgetItem(LsvThAuto, {QString(), EdtThKeyword->text()});
    setRowKind(row, comboKind(CmbZavelTypeThAuto));
}

void TDlgZavel::ButDelKeywordClick()
{
    for (QTreeWidgetItem* row : LsvThAuto->selectedItems())
        delete row;
    ButDelKeyword->setEnabled(false);
}

// Saves what the mode's page shows and returns whether the dialog may close. Each case leaves
// saved true when it has nothing to write, so pressing OK without changes still takes over the
// settings page.
bool TDlgZavel::ButOKClick()
{
    // Only these three modes rewrite the file read in fill. The two rule modes write other files
    // and may go on even if that one could not be read.
    const bool recordPage = mode_ == ZavelModeReZavel || mode_ == ZavelModeQuery || mode_ == ZavelModeThreadReZavel;
    if (recordPage && fileState_ == FileUnreadable) {
        SetStatusText(utf8ToSjis("あぼ～んの記録が読めないため、保存しませんでした。"), StatusPaneMain, 0, false);
        return false;
    }
    bool saved = true;
    switch (mode_) {
    case ZavelModeReZavel:
        if (thread_ && !LsvReZavel->selectedItems().isEmpty()) {
            for (QTreeWidgetItem* row : LsvReZavel->selectedItems()) {
                // The start fits a line of any kind, and the "=" keeps post 1 from taking the line
                // of post 10. One line is removed for each selected row.
                const std::string start = sj(row->text(1).trimmed()) + "=zavel";
                for (int i = 0; i < fileLines_.count(); ++i) {
                    if (fileLines_[i].compare(0, start.size(), start) == 0) {
                        fileLines_.remove(i);
                        break;
                    }
                }
            }
            saved = !path_.empty() && fileLines_.saveToFile(path_);
        }
        break;
    case ZavelModeAuto: {
        if (!Ch2Obj)
            break;
        // Every row goes back as it is listed; a word that would break the
        // file into other rules (a TAB or a line break) is refused.
        StringList rules;
        // Goes through the lists in field order and each list from top to bottom. That becomes the
        // order in the file, which matters because the last matching rule decides a post.
        for (int f = 0; f < 4; ++f)
            for (int i = 0; i < LsvRule[f]->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = LsvRule[f]->topLevelItem(i);
                const std::string word = sj(row->text(1));
                if (word.empty() || word.find_first_of("\t\r\n") != std::string::npos)
                    continue;
                rules.add(FormatPostRule(word, f, rowKind(row)));
            }
        saved = rules.saveToFile(PostRulesPath());
        // The rules in memory are replaced only after the file was written, so both stay the same
        // when the save fails.
        if (saved)
            Ch2Obj->PostRuleLines = rules;
        break;
    }
    case ZavelModeQuery:
        if (thread_ && LsvRes->topLevelItemCount() > 0) {
            // A record that starts empty gets the same first line as in SetHideLine.
            if (fileLines_.count() == 0)
                fileLines_.add("Mark=0");
            for (int r = 0; r < LsvRes->topLevelItemCount(); ++r) {
                QTreeWidgetItem* row = LsvRes->topLevelItem(r);
                const std::string key = sj(row->text(1));
                int found = -1;
                // Searched anew for each row, because removing a line shifts the index of those
                // after it.
                for (int i = 0; i < fileLines_.count() && found < 0; ++i)
                    if (HideLineKey(fileLines_[i]) == key)
                        found = i;
                const int kind = rowKind(row);
                // A hidden post has its line replaced or added, and a shown one loses the line it
                // had. For post 12 set to weak, "12=zavel" becomes "12=zavelSE" in the same place.
                if (kind >= 0) {
                    const std::string entry = key + "=" + std::string(ZavelToken(kind));
                    if (found >= 0)
                        fileLines_[found] = entry;
                    else
                        fileLines_.add(entry);
                } else if (found >= 0) {
                    fileLines_.remove(found);
                }
            }
            saved = !path_.empty() && fileLines_.saveToFile(path_);
        }
        break;
    case ZavelModeThreadReZavel:
        // A missing Board.ini is not created just to hold no records; OK then simply closes the
        // dialog.
        if (board_ && !path_.empty() && fileState_ == FileRead) {
            for (QTreeWidgetItem* row : LsvThreReZavel->selectedItems()) {
                const std::string start = sj(row->text(1).trimmed()) + "=zavel";
                for (int i = 0; i < fileLines_.count(); ++i) {
                    if (fileLines_[i].compare(0, start.size(), start) == 0) {
                        fileLines_.remove(i);
                        break;
                    }
                }
            }
            saved = fileLines_.saveToFile(path_);
        }
        break;
    case ZavelModeTitleAuto: {
        if (!Ch2Obj)
            break;
        // Title rules work first-match, so the order of the rows from top to bottom is carried
        // over unchanged.
        StringList rules;
        for (int i = 0; i < LsvThAuto->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = LsvThAuto->topLevelItem(i);
            const std::string word = sj(row->text(1));
            if (word.empty() || word.find_first_of("\t\r\n") != std::string::npos)
                continue;
            rules.add(FormatTitleRule(word, rowKind(row)));
        }
        saved = rules.saveToFile(TitleRulesPath());
        if (saved)
            Ch2Obj->TitleRuleLines = rules;
        break;
    }
    default:
        break;
    }
    // Leaves before Cfg is touched, so a failed save changes no setting.
    if (!saved)
        return false;
    ZavelSettings& z = Cfg.Zavel;
    z.NoZavel = ChkNoZavel->isChecked();
    z.ZavelChain = ChkZavelChain->isChecked();
    // The index is stored as it is, which ties the number to the order of the box's items.
    z.ZavelTypeChain = CmbZavelTypeChain->currentIndex();
    z.ChainLevel = UpdChainLevel->value();
    z.RangeAnchor = ChkRangeAnchor->isChecked();
    return true;
}

// Both accept and reject end up here, so the place is remembered after a cancel too. It is read
// before QDialog::done hides the window.
void TDlgZavel::done(int result)
{
    // A maximized or minimized window would give bounds of no use for the next opening, so the
    // earlier ones are kept.
    if (!isMaximized() && !isMinimized()) {
        WindowBounds& b = Cfg.ZavelCfg;
        b.Form_Top = windowPlace(*this).y();
        b.Form_Left = windowPlace(*this).x();
        b.Form_Width = width();
        b.Form_Height = height();
    }
    QDialog::done(result);
}

namespace {
// The static inside the function is made on first use and returned by reference, so the setter and
// ExecZavelDialog share one object whatever the order of start-up.
std::function<int(TDlgZavel&)>& zavelRunner()
{
    static std::function<int(TDlgZavel&)> runner;
    return runner;
}
}  // namespace

int ExecZavelDialog(TDlgZavel& dlg)
{
    // A runner that was set takes the place of the modal loop, and its result is passed on as if
    // exec had returned it.
    if (zavelRunner())
        return zavelRunner()(dlg);
    return dlg.exec();
}

// Setting an empty function brings back the normal exec, as ExecZavelDialog tests for one.
void setZavelDialogRunner(std::function<int(TDlgZavel&)> runner) { zavelRunner() = std::move(runner); }
