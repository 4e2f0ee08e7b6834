/*
 * Builds the feed dialog in code and drives it through two clicks of one button. The constructor
 * lays out the widgets and ends in FormCreate, which fills them from the stored strings; the first
 * show then runs FormShow. A click runs ButOKClick, which fetches the feed until feedChecked_ is
 * set and after that hands over to SaveRssEntry. The strings held by the dialog and passed to the
 * model are Shift-JIS, while the widgets hold QString, so text is converted at each crossing.
 */
#include "dialogs/TDlgEntryRSS.h"

#include <QClipboard>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "model/objects/TCh2Net.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "platform/desktop/UiHooks.h"
#include "rss/RssCheck.h"
#include "rss/RssEntry.h"
#include "shared/desktop/MessageBox.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"

// The constructor does not set this; the destructor clears it.
TDlgEntryRSS* DlgEntryRSS = nullptr;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Takes Shift-JIS, unlike q(), so Japanese literals go through sj() first.
void tell(const std::string& sjisText) { uiMessageBox(kDefaultMessageCaption, sjisText, mbOk); }

// Read-only edits show the button face, as a label would.
void setEditable(QLineEdit* edit, bool editable)
{
    edit->setReadOnly(!editable);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, editable ? edit->style()->standardPalette().color(QPalette::Base)
                                              : edit->style()->standardPalette().color(QPalette::Button));
    edit->setPalette(palette);
}

}  // namespace

// The empty url is what makes editMode() false, so a new feed needs no flag of its own.
TDlgEntryRSS::TDlgEntryRSS(QWidget* owner, const std::string& folder)
    : TDlgEntryRSS(owner, folder, std::string(), std::string(), std::string(), std::string())
{
}

TDlgEntryRSS::TDlgEntryRSS(QWidget* owner, const std::string& folder, const std::string& url,
                           const std::string& name, const std::string& siteUrl, const std::string& memo)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      folder_(RssFolderWithoutBrackets(folder)),
      url_(url),
      name_(name),
      siteUrl_(siteUrl),
      memo_(memo)
{
    setObjectName(QStringLiteral("DlgEntryRSS"));
    setWindowTitle(q("RSS登録"));

    auto* layout = new QVBoxLayout(this);
    auto* titlePanel = new QWidget(this);
    titlePanel->setAutoFillBackground(true);
    titlePanel->setBackgroundRole(QPalette::Base);
    auto* titleLayout = new QVBoxLayout(titlePanel);
    LblTitle = new QLabel(q("RSS登録"), titlePanel);
    QFont bold = LblTitle->font();
    bold.setBold(true);
    LblTitle->setFont(bold);
    LblMess = new QLabel(q("RSSを追加します。"), titlePanel);
    titleLayout->addWidget(LblTitle);
    titleLayout->addWidget(LblMess);
    layout->addWidget(titlePanel);
    layout->addWidget(new QLabel(q("RSSのURLを入力して下さい。"), this));

    auto* grid = new QGridLayout;
    EdiUrl = new QLineEdit(this);
    EdiUrl->setObjectName(QStringLiteral("EdiUrl"));
    CmbFolder = new QComboBox(this);
    CmbFolder->setObjectName(QStringLiteral("CmbFolder"));
    CmbFolder->setEditable(true);
    // A folder name typed by hand stays out of the drop-down list; saving reads the current text,
    // so it counts all the same.
    CmbFolder->setInsertPolicy(QComboBox::NoInsert);
    EdtName = new QLineEdit(this);
    EdtName->setObjectName(QStringLiteral("EdtName"));
    EdtRootUrl = new QLineEdit(this);
    EdtRootUrl->setObjectName(QStringLiteral("EdtRootUrl"));
    EdtMemo = new QLineEdit(this);
    EdtMemo->setObjectName(QStringLiteral("EdtMemo"));
    // Row order matches the order the fields were created in above, which is also Qt's default tab
    // order. Keep the two in step when adding a field.
    const std::pair<const char*, QWidget*> rows[] = {
        {"URL", EdiUrl}, {"フォルダ", CmbFolder}, {"サイト名", EdtName}, {"サイトURL", EdtRootUrl}, {"メモ", EdtMemo}};
    int r = 0;
    for (const auto& [label, field] : rows) {
        grid->addWidget(new QLabel(q(label), this), r, 0);
        grid->addWidget(field, r, 1);
        ++r;
    }
    layout->addLayout(grid);
    setEditable(EdtName, false);
    setEditable(EdtRootUrl, false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ButOK = new QPushButton(q("チェック"), this);
    ButOK->setObjectName(QStringLiteral("ButOK"));
    ButCancel = new QPushButton(q("キャンセル"), this);
    ButCancel->setObjectName(QStringLiteral("ButCancel"));
    for (QPushButton* b : {ButOK, ButCancel}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // click one of them.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(ButOK, &QPushButton::clicked, this, [this] { ButOKClick(); });
    connect(ButCancel, &QPushButton::clicked, this, [this] { ButCancelClick(); });
    setMinimumWidth(420);

    // Has to come last, since it writes into the widgets created above.
    FormCreate();
}

TDlgEntryRSS::~TDlgEntryRSS()
{
    // The pointer may already name another dialog, which must not be cleared by this one going
    // away.
    if (DlgEntryRSS == this)
        DlgEntryRSS = nullptr;
}

void TDlgEntryRSS::FormCreate()
{
    feedChecked_ = false;
    CmbFolder->clear();
    // Without a current network the list stays empty, and the folder can still be typed.
    if (Ch2Obj && Ch2Obj->CurrentNet)
        for (const std::string& name : RssFolderNames(Ch2Obj->CurrentNet->BoardLines))
            CmbFolder->addItem(sjisToQString(name));
    if (editMode()) {
        LblTitle->setText(q("RSS編集"));
        LblMess->setText(q("登録RSSを修正します。"));
        EdiUrl->setText(sjisToQString(url_));
        EdtName->setText(sjisToQString(name_));
        EdtRootUrl->setText(sjisToQString(siteUrl_));
        EdtMemo->setText(sjisToQString(memo_));
    }
    // Set after the list is filled: adding the first item to an empty combo box selects it and
    // would replace this text.
    CmbFolder->setEditText(sjisToQString(folder_));
}

void TDlgEntryRSS::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events come again whenever the dialog is hidden and reshown; a second FormShow could
    // overwrite a URL already typed with the clipboard's.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TDlgEntryRSS::FormShow()
{
    if (editMode())
        return;
    if (QClipboard* clip = QGuiApplication::clipboard()) {
        const QString text = clip->text();
        // A case-sensitive prefix test: text starting with "https" passes too, while a leading
        // space or "HTTP" leaves the field empty.
        if (text.startsWith(QLatin1String("http")))
            EdiUrl->setText(text);
    }
}

void TDlgEntryRSS::keyPressEvent(QKeyEvent* event)
{
    // Neither Enter nor Esc presses a button here.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepting without calling the base class ends the event here; QDialog would reject the
        // dialog on Esc.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TDlgEntryRSS::ButOKClick()
{
    if (feedChecked_) {
        SaveRssEntry();
        return;
    }
    const std::string url = qstringToSjis(EdiUrl->text());
    StringList lines;
    // A disabled button emits no clicks, so a check cannot be started again while this one runs.
    ButOK->setEnabled(false);
    // An assigned fetchFeed replaces the whole default path, and checkClient is then not
    // consulted.
    if (fetchFeed) {
        fetchFeed(url, lines);
    } else {
        const HttpClient* client = checkClient;
        if (!client && Ch2Obj && Ch2Obj->CurrentNet)
            client = Ch2Obj->CurrentNet->HttpClient.get();
        // With no client at all, lines stays empty and the click ends as a fetch that brought
        // nothing.
        if (client) {
            // A separate client built from derived settings, so the one it was taken from keeps
            // its own.
            const HttpClient checkHttp(RssCheckHttpSettings(client->settings()));
            FetchRssFeed(checkHttp, url, lines, kRssCheckChannelOnly);
        }
    }
    ButOK->setEnabled(true);
    // feedChecked_ is still false and the caption unchanged, so the next click checks again.
    if (lines.empty())
        return;
    // The first line holds tab-separated fields: "A", tab, "B" gives title A and link B.
    const std::string title = ExtractField(lines[0], "\t", 0);
    const std::string link = ExtractField(lines[0], "\t", 1);
    // A blank title is reported but does not stop the check; the name field opens below for typing
    // one.
    if (trimView(title).empty())
        tell("EE");
    feedChecked_ = true;
    ButOK->setText(q("OK"));
    setEditable(EdtName, true);
    // In edit mode too, the feed's title and site replace the registered ones here; folder and
    // memo keep what the user has.
    EdtName->setText(sjisToQString(title));
    EdtRootUrl->setText(sjisToQString(RssSiteUrlFromLink(link)));
}

void TDlgEntryRSS::SaveRssEntry()
{
    TCh2Net* net = Ch2Obj ? Ch2Obj->CurrentNet : nullptr;
    // Nothing to save into: the dialog stays open without a message.
    if (!net)
        return;
    RssEntryInput input;
    // The URL the dialog was opened with, even if the field has changed since; empty for a new
    // feed.
    input.oldUrl = url_;
    input.folder = qstringToSjis(CmbFolder->currentText());
    input.url = qstringToSjis(EdiUrl->text());
    input.name = qstringToSjis(EdtName->text());
    input.siteUrl = qstringToSjis(EdtRootUrl->text());
    input.memo = qstringToSjis(EdtMemo->text());
    // The leading :: is needed, as the method's own name hides the free function.
    const RssEntrySaveResult result = ::SaveRssEntry(*net, input, Cfg.LogPath);
    switch (result.status) {
    case RssEntrySave::Saved:
        break;
    case RssEntrySave::NoUrl:
        tell(sj("RSSのURLを入力して下さい。"));
        return;
    case RssEntrySave::NoName:
        tell(sj("サイト名を入力して下さい。"));
        return;
    case RssEntrySave::BadLogFolder:
        tell(sj("このURLからはログの保存先を作れません。"));
        return;
    case RssEntrySave::ListUnreadable:
        tell(sj("OtherBBS.iniを読めないため、登録出来ません。"));
        return;
    case RssEntrySave::WriteFailed:
        tell(sj("RSSの登録を保存出来ませんでした。"));
        return;
    }
    // Reached only with status Saved, so this message does not undo the entry and the dialog still
    // closes.
    if (result.urlWithoutHttp)
        tell(sj("Aペインエラー(TDlgMakeBBS::BbsEntry)"));
    accept();
}

void TDlgEntryRSS::ButCancelClick() { reject(); }
