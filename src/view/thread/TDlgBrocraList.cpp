/*
 * Edits a list of addresses with types, one "address TAB type" line each, through a type box, a
 * list of addresses and an edit field. FormShow fills the widgets from list_ at the first showing;
 * after that the type box filters the rows, a selected row is copied into the edit field, and
 * adding or deleting works from that field and the type box. Each change goes straight into list_
 * and the rows are then rebuilt from it by CmbTypeClick. Only OK calls save_, and the window's
 * place is kept however the dialog ends.
 */
#include "view/thread/TDlgBrocraList.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/text/Sjis.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/files/StringList.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "view/look/CommandImages.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Field 0 is the address and field 1 the type. Both come back trimmed, so whatever is compared
// with them has to be trimmed as well.
std::string field(const std::string& line, int n) { return std::string(trimView(ExtractField(line, "\t", n))); }

// Kept in Shift_JIS like the lines of the list, and converted only once.
const std::string& defaultType()
{
    static const std::string t = utf8ToSjis("ブラクラ");
    return t;
}

}  // namespace

std::string CrasherCheckUrl(const std::string& link)
{
    const std::string service(trimView(Cfg.Main.BroCraURL));
    if (service.empty()) {
        SetStatusText(utf8ToSjis("ブラクラチェックのアドレスが設定されていません（設定画面で指定できます）。"), StatusPaneMain,
                      0, false);
        return {};
    }
    // The link is appended exactly as it is, so the configured address must already end with
    // whatever has to stand before it.
    return service + link;
}

const char* TDlgBrocraList::allTypes() { return "-すべて-"; }

TDlgBrocraList::TDlgBrocraList(QWidget* parent, StringList& list, std::function<bool()> save)
    : QDialog(parent), list_(list), save_(std::move(save))
{
    setObjectName(QStringLiteral("DlgBrocraList"));
    setWindowTitle(q("ブラクラリスト"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The clipboard is reached through this member, so a replacement set between construction and
    // the first showing takes effect in FormShow.
    clipboardText = [] { return QGuiApplication::clipboard()->text(); };

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(q("タイプ"), this));
    CmbType = new QComboBox(this);
    CmbType->setObjectName(QStringLiteral("CmbType"));
    CmbType->setEditable(true);
    // Pressing Enter in the box does not add the typed text to its items; a new type enters them
    // in ButAddUrlClick, together with an address.
    CmbType->setInsertPolicy(QComboBox::NoInsert);
    CmbType->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    top->addWidget(CmbType, 1);
    layout->addLayout(top);
    LsbUrl = new QListWidget(this);
    LsbUrl->setObjectName(QStringLiteral("LsbUrl"));
    layout->addWidget(LsbUrl, 1);
    auto* edit = new QHBoxLayout;
    EdtBrocraURL = new QLineEdit(this);
    EdtBrocraURL->setObjectName(QStringLiteral("EdtBrocraURL"));
    edit->addWidget(EdtBrocraURL, 1);
    auto button = [this](const char* name, const char* text, const char* hint, int image) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(q(text));
        b->setToolTip(q(hint));
        const QIcon icon = commandImage(image);
        if (!icon.isNull())
            b->setIcon(icon);
        return b;
    };
    ButAddUrl = button("ButAddUrl", "追加", "追加", -1);
    ButAddUrl->setEnabled(false);
    ButDelUrl = button("ButDelUrl", "削除", "削除", -1);
    ButDelUrl->setEnabled(false);
    edit->addWidget(ButAddUrl);
    edit->addWidget(ButDelUrl);
    layout->addLayout(edit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButClose = new QPushButton(q("OK"), this);
    ButClose->setObjectName(QStringLiteral("ButClose"));
    ButClose->setDefault(true);
    ButCancel = new QPushButton(q("キャンセル"), this);
    ButCancel->setObjectName(QStringLiteral("ButCancel"));
    buttons->addWidget(ButClose);
    buttons->addWidget(ButCancel);
    layout->addLayout(buttons);

    // textActivated comes only from the user's choice, not from setCurrentIndex. Code that changes
    // the type itself must therefore call CmbTypeClick when the rows have to follow.
    connect(CmbType, &QComboBox::textActivated, this, [this] { CmbTypeClick(); });
    connect(LsbUrl, &QListWidget::itemSelectionChanged, this, [this] { LsbUrlClick(); });
    connect(EdtBrocraURL, &QLineEdit::textChanged, this, [this] { EdtBrocraURLChange(); });
    connect(ButAddUrl, &QToolButton::clicked, this, [this] { ButAddUrlClick(); });
    connect(ButDelUrl, &QToolButton::clicked, this, [this] { ButDelUrlClick(); });
    connect(ButClose, &QPushButton::clicked, this, [this] { ButCloseClick(); });
    connect(ButCancel, &QPushButton::clicked, this, [this] { ButCancelClick(); });
    resize(sizeHint().expandedTo(QSize(fontMetrics().averageCharWidth() * 48, fontMetrics().height() * 18)));
}

TDlgBrocraList::~TDlgBrocraList() = default;

void TDlgBrocraList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance when it is hidden and shown again.
    // Filling it only the first time keeps the chosen type and the text being edited.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TDlgBrocraList::FormShow()
{
    // The place it had, brought onto a screen when that is gone.
    restoreWindowPlace(*this, QPoint(Cfg.BrocraList.Form_Left, Cfg.BrocraList.Form_Top));
    CmbType->clear();
    LsbUrl->clear();
    CmbType->addItem(q(allTypes()));
    for (int i = 0; i < list_.count(); ++i) {
        const std::string url = field(list_[i], 0);
        std::string type = field(list_[i], 1);
        if (type.empty()) {
            type = defaultType();
            // An entry without a type gets the default one in the list itself, not just on screen.
            // Otherwise filtering by that type or deleting under it would miss the entry, since
            // both compare the stored field.
            if (!url.empty())
                list_[i] = url + "\t" + type;
        }
        // MatchFixedString alone ignores case; with the second flag "Abc" and "abc" stand as two
        // types, just as the exact comparison in CmbTypeClick treats them.
        if (CmbType->findText(sjisToQString(type), Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            CmbType->addItem(sjisToQString(type));
        if (!url.empty())
            LsbUrl->addItem(sjisToQString(url));
    }
    CmbType->setCurrentIndex(0);
    // A clipboard text with a slash is taken for an address and offered for adding. Setting it
    // fires textChanged, which enables the add button.
    const QString clip = clipboardText ? clipboardText() : QString();
    if (clip.contains(QLatin1Char('/')))
        EdtBrocraURL->setText(clip);
}

void TDlgBrocraList::CmbTypeClick()
{
    const std::string type = std::string(trimView(qstringToSjis(CmbType->currentText())));
    const bool all = CmbType->currentText() == q(allTypes());
    LsbUrl->clear();
    for (int i = 0; i < list_.count(); ++i)
        if (all || field(list_[i], 1) == type)
            LsbUrl->addItem(sjisToQString(field(list_[i], 0)));
    // The rebuilt list has no selected row, so there is nothing to delete yet.
    ButDelUrl->setEnabled(false);
}

void TDlgBrocraList::LsbUrlClick()
{
    QListWidgetItem* item = LsbUrl->currentItem();
    // The current item can remain after its selection is taken away, so being current is not
    // enough to enable deletion.
    const bool selected = item && item->isSelected();
    if (selected)
        EdtBrocraURL->setText(item->text().trimmed());
    ButDelUrl->setEnabled(selected);
}

void TDlgBrocraList::EdtBrocraURLChange() { ButAddUrl->setEnabled(!EdtBrocraURL->text().trimmed().isEmpty()); }

void TDlgBrocraList::ButAddUrlClick()
{
    const QString typeText = CmbType->currentText();
    // The entry for all types is only a filter; stored as a type it could not be told from that
    // filter later.
    if (typeText.isEmpty() || typeText == q(allTypes())) {
        ShowMessageBox("", utf8ToSjis("タイプを選択あるいは入力して下さい。"));
        return;
    }
    const std::string url(trimView(qstringToSjis(EdtBrocraURL->text())));
    if (url.empty())
        return;
    // A TAB or line break in the type would break the entry's line.
    std::string type = qstringToSjis(typeText);
    for (char& c : type)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    list_.add(url + "\t" + type);
    if (CmbType->findText(typeText, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
        CmbType->addItem(typeText);
        // The new type becomes the current one, so the rebuilt rows show the address just added.
        CmbType->setCurrentIndex(CmbType->count() - 1);
    }
    CmbTypeClick();
}

void TDlgBrocraList::ButDelUrlClick()
{
    const QString typeText = CmbType->currentText();
    if (typeText.isEmpty() || typeText == q(allTypes())) {
        ShowMessageBox("", utf8ToSjis("タイプを選択して下さい。"));
        return;
    }
    // What is deleted is the address in the edit field, not the selected row: text changed after
    // the selection is what counts.
    const std::string url(trimView(qstringToSjis(EdtBrocraURL->text())));
    const std::string type(trimView(qstringToSjis(typeText)));
    // Going from the end keeps the indexes still to be visited valid after a removal. Every equal
    // entry goes, while the same address under another type stays.
    for (int i = list_.count() - 1; i >= 0; --i)
        if (field(list_[i], 0) == url && field(list_[i], 1) == type)
            list_.remove(i);
    CmbTypeClick();
}

void TDlgBrocraList::ButCloseClick()
{
    // Without a save function OK simply closes. After a failed save the dialog stays open, so the
    // user can try again or cancel.
    if (save_ && !save_()) {
        ShowMessageBox("", utf8ToSjis("ブラクラリストを保存できませんでした。"));
        return;
    }
    accept();
}

// The list in memory keeps its edits; cancelling only leaves the file unwritten.
void TDlgBrocraList::ButCancelClick() { reject(); }

void TDlgBrocraList::done(int result)
{
    // accept and reject both end here, so the place is noted for OK and cancel alike, while the
    // window is still on screen.
    Cfg.BrocraList.Form_Top = windowPlace(*this).y();
    Cfg.BrocraList.Form_Left = windowPlace(*this).x();
    QDialog::done(result);
}
