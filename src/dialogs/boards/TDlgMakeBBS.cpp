/*
 * Leads through six pages that collect the data of one outside board and registers it at the end.
 * page_ counts the steps 0 to 6: 0 to 5 match the pages in the stack, and 6 is the registration
 * itself. ButNextClick moves the counter first and then checks the page being left, stepping back
 * when something is missing. On the fourth page the board's address fills in the other addresses
 * and the key, which the user may still change; BbsEntry reads them from the fields and passes
 * them to RegisterOtherBbsBoard.
 */
#include "dialogs/boards/TDlgMakeBBS.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "dialogs/boards/OtherBbsEntry.h"
#include "model/objects/ModelHelpers.h"
#include "model/objects/TCh2Net.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/MessageBox.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Removes the brackets wherever they stand, as OtherBbsBoard holds its category without them.
QString withoutBrackets(QString s)
{
    s.remove(q("【"));
    s.remove(q("】"));
    return s;
}

// Field text in Shift_JIS, the form the board record takes, without blanks at its ends; a field of
// blanks thus counts as empty in the checks.
std::string trimmed(const QString& text) { return trimText(qstringToSjis(text)); }

}  // namespace

TDlgMakeBBS::TDlgMakeBBS(QWidget* owner, TCh2Net* net)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      net_(net)
{
    setObjectName(QStringLiteral("DlgMakeBBS"));
    setWindowTitle(q("外部BBS登録ウィザード"));

    auto* column = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    column->addLayout(body);
    LblCaption = new QLabel(q("外部BBS登録"), this);
    LblCaption->setObjectName(QStringLiteral("LblCaption"));
    QFont bold = LblCaption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    LblCaption->setFont(bold);
    LblCaption->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    body->addWidget(LblCaption);
    Pages = new QStackedWidget(this);
    body->addWidget(Pages, 1);

    // Builds one page and returns its layout, so the caller can add its fields below the
    // explanation. The order of the calls sets the page index: Tab_1 is 0 and Tab_6 is 5, and
    // showPage relies on that.
    auto page = [this](const char* name, const char* caption, const char* text) {
        auto* w = new QWidget(Pages);
        w->setObjectName(QString::fromLatin1(name));
        auto* layout = new QVBoxLayout(w);
        auto* title = new QLabel(q(caption), w);
        QFont f = title->font();
        f.setBold(true);
        title->setFont(f);
        layout->addWidget(title);
        auto* explain = new QLabel(q(text), w);
        explain->setWordWrap(true);
        layout->addWidget(explain);
        Pages->addWidget(w);
        return layout;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 48);
        return e;
    };

    QVBoxLayout* p1 = page("Tab_1", "外部BBSの登録/編集",
                           "このウィザードでは、2ちゃんねるのCGIと完全に互換のあるスクリプト、またはMega BBSスクリプトで"
                           "動いている掲示板を登録します。\n登録した掲示板が正しく動作することは保証できません。");
    p1->addStretch(1);

    QVBoxLayout* p2 = page("Tab_2", "BBSタイプの指定",
                           "掲示板が動いているスクリプトを選んで下さい。\n"
                           "・2ちゃんねる互換\n・Mega BBSスクリプト");
    auto* f2 = new QFormLayout;
    CmbScriptType = new QComboBox(this);
    CmbScriptType->setObjectName(QStringLiteral("CmbScriptType"));
    // The order matters: the row index is used directly as the script type, 0 for compatible and 1
    // for Mega BBS.
    CmbScriptType->addItems({q("2ちゃんねる互換"), q("Mega BBSスクリプト")});
    // Nothing is chosen at first, so the user has to decide; ButNextClick refuses to go on while
    // the index is -1.
    CmbScriptType->setCurrentIndex(-1);
    f2->addRow(q("BBSタイプ"), CmbScriptType);
    p2->addLayout(f2);
    p2->addStretch(1);

    QVBoxLayout* p3 = page("Tab_3", "BBSの基本設定",
                           "カテゴリ名と掲示板名を入力して下さい。\n以前に使ったカテゴリを選ぶこともできます。");
    auto* f3 = new QFormLayout;
    CmbCategory = new QComboBox(this);
    CmbCategory->setObjectName(QStringLiteral("CmbCategory"));
    CmbCategory->setEditable(true);
    EdtCaption = edit("EdtCaption");
    f3->addRow(q("カテゴリ名"), CmbCategory);
    f3->addRow(q("掲示板名"), EdtCaption);
    p3->addLayout(f3);
    p3->addStretch(1);

    QVBoxLayout* p4 = page("Tab_4", "BBSの接続設定",
                           "掲示板のURLを入力すると、スレッド一覧URLと書き込みCGIが自動で入ります。"
                           "通常は変更する必要はありません。");
    auto* f4 = new QFormLayout;
    EdtBbsUrl = edit("EdtBbsUrl");
    EdtBbsSubject = edit("EdtBbsSubject");
    EdtBbsWrite = edit("EdtBbsWrite");
    f4->addRow(q("掲示板URL"), EdtBbsUrl);
    f4->addRow(q("スレッド一覧URL"), EdtBbsSubject);
    f4->addRow(q("書き込みCGI"), EdtBbsWrite);
    p4->addLayout(f4);
    p4->addStretch(1);
    connect(EdtBbsUrl, &QLineEdit::textChanged, this, [this] { EdtBbsUrlChange(); });

    QVBoxLayout* p5 = page("Tab_5", "BBSの詳細設定", "通常は初期値のままで変更する必要はありません。");
    auto* f5 = new QFormLayout;
    EdtBName = edit("EdtBName");
    f5->addRow(QStringLiteral("BBS Key"), EdtBName);
    p5->addLayout(f5);
    p5->addStretch(1);

    QVBoxLayout* p6 = page("Tab_6", "BBS登録の完了",
                           "OKを押すと登録を完了します。\n登録した掲示板は、ツールバーのBBSボタンで"
                           "「その他BBS」を選ぶと使えます。");
    p6->addStretch(1);

    auto* buttons = new QHBoxLayout;
    column->addLayout(buttons);
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(q(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        // No button turns into the default by taking the focus, so Enter in a field keeps meaning
        // the next step.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    ButHelp = button("ButHelp", "ヘルプ");
    buttons->addStretch(1);
    ButFront = button("ButFront", "<< 前へ");
    ButNext = button("ButNext", "次へ >>");
    ButCancel = button("ButCancel", "キャンセル");
    ButNext->setDefault(true);
    connect(ButHelp, &QPushButton::clicked, this, [] { ShowHelpTopic("use_otherbbs.html"); });
    connect(ButFront, &QPushButton::clicked, this, [this] { ButFrontClick(); });
    connect(ButNext, &QPushButton::clicked, this, [this] { ButNextClick(); });
    connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
    column->setSizeConstraint(QLayout::SetFixedSize);

    // Must come last, as it uses the stack, the category box and the caption field built above.
    FormCreate();
}

void TDlgMakeBBS::FormCreate()
{
    showPage(0);
    // The categories of the network (flag 0 or 1), the last one chosen.
    if (net_) {
        for (const std::string& line : net_->BoardLines.lines()) {
            // Only lines flagged 0 or 1 are offered as categories; a line "【News】", a tab and "0"
            // adds "News". Other lines are passed over.
            const std::string flag = ExtractField(line, "\t", 1);
            if (flag == "0" || flag == "1")
                CmbCategory->addItem(withoutBrackets(sjisToQString(ExtractField(line, "\t", 0))));
        }
    }
    // With an empty list this is -1, which selects nothing and leaves the field free for typing.
    CmbCategory->setCurrentIndex(CmbCategory->count() - 1);
    EdtCaption->clear();
}

void TDlgMakeBBS::showPage(int index)
{
    Pages->setCurrentIndex(index);
}

// Each case names the step being entered and checks what was filled in on the one before. With no
// type chosen on page 1, page_ goes to 2, case 2 refuses, and page_ is 1 again.
void TDlgMakeBBS::ButNextClick()
{
    // Only entering step 5 sets the OK caption, so it is reset here first and set again below when
    // that step is reached.
    ButNext->setText(q("次へ >>"));
    if (page_ < 6)
        ++page_;
    // Undoes the step taken above and shows the page again before the message opens, so the user
    // sees the field concerned behind it.
    auto refuse = [this](const char* message) {
        --page_;
        showPage(page_);
        ShowMessageBox("", sj(message));
    };
    switch (page_) {
    case 1:
        showPage(1);
        break;
    case 2:
        if (CmbScriptType->currentIndex() < 0)
            refuse("BBSタイプを選択して下さい。");
        else
            showPage(2);
        break;
    case 3:
        if (trimmed(CmbCategory->currentText()).empty() || trimmed(EdtCaption->text()).empty())
            refuse("カテゴリ名あるいは掲示板名の指定がありません。");
        else
            showPage(3);
        break;
    case 4:
        // The text only has to contain "http" somewhere, so "https" passes too. The comparison
        // minds case: "HTTP" alone is refused.
        if (!EdtBbsUrl->text().contains(QLatin1String("http")) ||
            !EdtBbsSubject->text().contains(QLatin1String("http")) ||
            !EdtBbsWrite->text().contains(QLatin1String("http")))
            refuse("全てのURLの指定を行って下さい。");
        else
            showPage(4);
        break;
    case 5:
        if (trimmed(EdtBName->text()).empty()) {
            refuse("BBS Keyが空白です。");
        } else {
            showPage(5);
            ButNext->setText(QStringLiteral("OK"));
        }
        break;
    // Step 6 has no page of its own, so the last one stays in view. The button is disabled against
    // a second press during the registration, and the return skips the line that would enable it
    // again.
    case 6:
        showPage(5);
        ButNext->setEnabled(false);
        BbsEntry();
        return;
    default:
        break;
    }
    ButNext->setEnabled(true);
}

// Going back checks nothing and clears nothing, so entries survive a return to an earlier page. At
// step 0 the counter stays, and the page shown is never beyond index 4.
void TDlgMakeBBS::ButFrontClick()
{
    ButNext->setText(q("次へ >>"));
    ButFront->setEnabled(true);
    if (page_ > 0)
        --page_;
    showPage(std::min(page_, 4));
    ButNext->setEnabled(true);
}

// Runs on every change of the address, so it also sees half-typed text. When nothing can be
// derived the three fields keep their contents; when it succeeds, they are overwritten, including
// anything typed there by hand. The script type is the one selected at that moment.
void TDlgMakeBBS::EdtBbsUrlChange()
{
    OtherBbsUrls urls;
    if (!DeriveOtherBbsUrls(qstringToSjis(EdtBbsUrl->text()), CmbScriptType->currentIndex(), urls))
        return;
    EdtBbsSubject->setText(sjisToQString(urls.subjectUrl));
    EdtBbsWrite->setText(sjisToQString(urls.writeUrl));
    EdtBName->setText(sjisToQString(urls.key));
}

void TDlgMakeBBS::BbsEntry()
{
    // Without a network there is nowhere to register the board, so the wizard ends as cancelled.
    if (!net_) {
        reject();
        return;
    }
    OtherBbsBoard board;
    board.type = CmbScriptType->currentIndex();
    board.name = trimmed(EdtCaption->text());
    board.url = trimmed(EdtBbsUrl->text());
    // These come from the fields rather than from a new derivation, so corrections made by the
    // user on the last pages are what gets registered.
    board.urls.subjectUrl = trimmed(EdtBbsSubject->text());
    board.urls.writeUrl = trimmed(EdtBbsWrite->text());
    board.urls.key = trimmed(EdtBName->text());
    board.category = qstringToSjis(CmbCategory->currentText());
    std::string why;
    // A failed write is reported with its reason, and the dialog then ends as accepted either way;
    // its result does not tell the caller whether the files were written.
    if (!RegisterOtherBbsBoard(*net_, board, why))
        ShowMessageBox("", why);
    accept();
}
