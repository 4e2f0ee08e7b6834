/*
 * Builds and runs a two-pane window: the upper browser shows a fetched keyword list or a short
 * status page, and the lower one loads what a click in that list leads to. ShowKeywords starts a
 * background request, and its answer comes back through writeKeywordPage if a shared counter still
 * holds the number taken at the start. Clicks in the list go through followKeyword to the lower
 * browser, whose navigation handler decides by the two configured addresses whether a page stays
 * there or is handed to openInProgram. Position, size and split are read from the settings at the
 * first showing and written back at the close.
 */
#include "view/thread/TDlgKeyword.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QSplitter>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

#include "model/objects/TCh2Object.h"
#include "platform/jobs/BackgroundJobs.h"
#include "platform/net/HttpClient.h"
#include "platform/desktop/WindowPlace.h"
#include "platform/text/Sjis.h"
#include "shared/desktop/OpenInBrowser.h"
#include "shared/settings/Settings.h"
#include "shared/text/TextHelpers.h"
#include "view/browser/Browser.h"
#include "view/look/CommandImages.h"
#include "view/render/HtmlText.h"

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Both texts are escaped here, so callers pass plain text; an error text with "<" in it shows as
// typed instead of becoming markup.
std::string messagePage(const std::string& sjisText, const std::string& detail = std::string())
{
    std::string html = "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">"
                       "</head><body style=\"font-size:small\">" + htmlEscape(sjisText);
    if (!detail.empty())
        html += "<br>" + htmlEscape(detail);
    return html + "</body></html>";
}

// Removes the first "&nbsp;" (any case) and trims.
std::string cleanLink(std::string link)
{
    const size_t at = sjisFind(link, "&nbsp;", 0, true);
    if (at != std::string::npos)
        link.erase(at, 6);
    return std::string(trimView(link));
}

// Gives null both for a null browser and for one that is not a widget, so callers need a single
// test.
QWidget* widgetOf(Browser* b) { return dynamic_cast<QWidget*>(b); }

}  // namespace

TDlgKeyword::TDlgKeyword(BrowserFactory factory, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      generation_(std::make_shared<int>(0))
{
    // Above the main window, its parent (a dialog, unlike a plain window, is
    // made transient for its parent, and the window manager keeps it over
    // that one), but not above everything: a dialog opened later, modal or
    // not, comes over it.
    setObjectName(QStringLiteral("DlgKeyword"));
    // The object goes away after a close, so an owner must drop its pointer to it by then;
    // onClosed is the signal for that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(q("関連キーワード"));
    openInProgram = [](const std::string& url) {
        if (Ch2Obj)
            Ch2Obj->OpenUrl(url, 1, true, false, false);
        else
            OpenUrlInBrowser(url);
    };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setIconSize(QSize(16, 16));
    ActClose = bar->addAction(commandImage(2), q("閉じる(&X)"));
    ActClose->setObjectName(QStringLiteral("ActClose"));
    ActRefresh = bar->addAction(commandImage(109), q("アクティブなスレッドの関連キーワードを表示(&R)"));
    ActRefresh->setObjectName(QStringLiteral("ActRefresh"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The buttons show their captions with the letter: Alt and that letter
    // press them (a tool button keeps the letter only from its icon text).
    for (QAction* a : {ActClose, ActRefresh})
        a->setIconText(a->text());
    layout->addWidget(bar);
    connect(ActClose, &QAction::triggered, this, [this] { close(); });
    // Esc closes the window wherever the focus is in it: a page takes every
    // key it is given, so the key must be matched before the page gets it.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { close(); });
    connect(ActRefresh, &QAction::triggered, this, [this] {
        if (onRefresh)
            onRefresh();
    });

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(Splitter1, 1);
    keyword_ = factory ? factory() : nullptr;
    main_ = factory ? factory() : nullptr;
    // Either way the splitter gets two children, the list first. showEvent sets two sizes and
    // closeEvent stores the first one as the list's height, so both depend on this.
    for (Browser* b : {keyword_.get(), main_.get()}) {
        if (QWidget* w = widgetOf(b))
            Splitter1->addWidget(w);
        else
            Splitter1->addWidget(new QWidget(Splitter1));  // a browser without a window (tests)
    }
    if (keyword_) {
        // The handlers are set before the first navigation, and the list's handler lets the blank
        // page through.
        keyword_->OnNewWindow2 = [this](Browser& b, NewWindowEvent& ev) { WebKeywordNewWindow2(b, ev); };
        keyword_->OnBeforeNavigate2 = [this](Browser& b, BeforeNavigateEvent& ev) { WebKeywordBeforeNavigate2(b, ev); };
        keyword_->navigate(kBlankPageUrl);
    }
    if (main_)
        main_->OnBeforeNavigate2 = [this](Browser& b, BeforeNavigateEvent& ev) { WebMainBeforeNavigate2(b, ev); };
}

// The browsers are detached and destroyed here, while the splitter still exists, so the base class
// finds none of them among the children it deletes.
TDlgKeyword::~TDlgKeyword()
{
    // The splitter owns the browsers' widgets; the browsers are owned here.
    for (Browser* b : {keyword_.get(), main_.get()})
        if (QWidget* w = widgetOf(b))
            w->setParent(nullptr);
    keyword_.reset();
    main_.reset();
}

void TDlgKeyword::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing places the window; hiding and showing it again keeps where the user
    // has put it.
    if (placed_)
        return;
    placed_ = true;
    const KeywordWindowSettings& k = Cfg.DlgKeyword;
    restoreWindowGeometry(*this, QRect(QPoint(k.Form_Left, k.Form_Top),
                                       QSize(std::max(k.Form_Width, 200), std::max(k.Form_Height, 120))));
    // Leaves the lower pane at least 20 pixels. With Form_Split 150, a splitter 400 high gives 150
    // and 250; one only 100 high counts as 170 and gives 150 and 20, which Qt then fits to the
    // real height.
    const int total = std::max(Splitter1->height(), k.Form_Split + 20);
    Splitter1->setSizes({k.Form_Split, std::max(total - k.Form_Split, 20)});
}

void TDlgKeyword::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TDlgKeyword::closeEvent(QCloseEvent* event)
{
    KeywordWindowSettings& k = Cfg.DlgKeyword;
    k.Form_Top = windowPlace(*this).y();
    k.Form_Left = windowPlace(*this).x();
    k.Form_Width = width();
    k.Form_Height = height();
    if (!Splitter1->sizes().isEmpty())
        k.Form_Split = Splitter1->sizes().front();
    // Deletion on close is deferred, so the window can still exist when an answer arrives; a live
    // pointer alone would not stop it.
    ++*generation_;  // an answer still on its way lands nowhere
    if (onClosed)
        onClosed();
    QWidget::closeEvent(event);
}

void TDlgKeyword::ShowKeywords(const std::string& caption, const std::string& url)
{
    setWindowTitle(q("関連キーワード - ") + sjisToQString(caption));
    const std::string prefix(trimView(Cfg.DlgKeyword.KeywordURL));
    if (prefix.empty() || !IsBrowsableUrl(prefix)) {
        writeKeywordPage(messagePage(sj("関連キーワードのサービスのアドレスが設定されていません。"),
                                     sj("Config.ini の [DlgKeyword] KeywordURL に指定できます。")));
        return;
    }
    writeKeywordPage(messagePage(sj("関連キーワードを取得しています…")));
    // Each fetch takes a new number. If a second call raises the counter from 1 to 2 before the
    // first answer is in, that answer carries 1 and is dropped, so a slow reply can't overwrite a
    // newer one.
    const int generation = ++*generation_;
    std::weak_ptr<int> alive = generation_;
    QPointer<TDlgKeyword> self(this);
    HttpRequest request;
    // The address is appended as it stands, so the setting must end exactly where the thread's
    // address is to follow.
    request.url = prefix + url;
    request.maxBodyBytes = kMaxAnswerBytes;
    // The job works from this copy of the network settings and doesn't read Cfg while the user may
    // be changing it.
    const NetSettings net = netSettingsSnapshot();
    BackgroundJobs::program().run([request, net, alive, generation, self](const BackgroundJobs::Job& job) {
        HttpClient client(httpSettingsOf(net, net.ProxyRead));
        // Seconds to milliseconds: 15 gives 15000, while zero or a negative value falls back to 30
        // seconds, 30000.
        const int ms = (net.TimeOut > 0 ? net.TimeOut : 30) * 1000;
        client.setTimeouts(ms, ms);
        // The captured request is const inside the lambda, so a copy takes the cancel check.
        HttpRequest own = request;
        own.cancelRequested = job.cancelCheck();
        const HttpResponse answer = client.get(own);
        job.post([answer, alive, generation, self] {
            auto g = alive.lock();
            if (!self || !g || *g != generation)
                return;
            // Only status 200 shows the service's own page. Another status is reported by its
            // number, and a request that got no proper answer by its error text.
            if (answer.ok() && answer.status == 200) {
                self->writeKeywordPage(answer.body);
            } else if (answer.ok()) {
                self->writeKeywordPage(messagePage(sj("関連キーワードを取得できませんでした。"),
                                                   "HTTP " + std::to_string(answer.status)));
            } else {
                self->writeKeywordPage(messagePage(sj("関連キーワードを取得できませんでした。"), answer.errorText));
            }
            if (self->onAnswer)
                self->onAnswer();
        });
    });
}

void TDlgKeyword::writeKeywordPage(const std::string& sjisHtml)
{
    if (!keyword_)
        return;
    // The three calls belong together in this order: open starts a new document, write fills it,
    // close ends it.
    keyword_->openDocument();
    keyword_->write(sjisHtml);
    keyword_->closeDocument();
}

void TDlgKeyword::followKeyword(const std::string& link)
{
    const std::string url = cleanLink(link);
    // Only web addresses load below.
    if (main_ && IsBrowsableUrl(url))
        main_->navigate(url);
}

void TDlgKeyword::WebKeywordNewWindow2(Browser& browser, NewWindowEvent& ev)
{
    ev.cancel = true;
    std::string link = ev.url;
    // The event may carry no address; then the link active in the page is asked for, up to three
    // times, stopping at the first that isn't blank.
    for (int attempt = 0; attempt < 3 && trimView(link).empty(); ++attempt)
        link = browser.activeLinkHref();
    followKeyword(link);
}

void TDlgKeyword::WebKeywordBeforeNavigate2(Browser&, BeforeNavigateEvent& ev)
{
    // A link clicked in the written list: shown below, never in the list.
    if (ev.url == kBlankPageUrl || ev.href.empty())
        return;
    // Cancelled even if followKeyword then rejects the address, so the list stays in view.
    ev.cancel = true;
    followKeyword(ev.url);
}

void TDlgKeyword::WebMainBeforeNavigate2(Browser&, BeforeNavigateEvent& ev)
{
    const std::string keyword(trimView(Cfg.DlgKeyword.KeywordURL));
    const std::string search(trimView(Cfg.DlgKeyword.SearchURL));
    // The keyword address is tested first, so a URL holding both addresses leaves the window. The
    // empty checks matter because find with an empty string matches at 0, which would make an
    // unset address match every URL.
    if (!keyword.empty() && ev.url.find(keyword) != std::string::npos) {
        ev.cancel = true;
        if (openInProgram)
            openInProgram(ev.url);
        return;
    }
    if (!search.empty() && ev.url.find(search) != std::string::npos)
        return;
    // Whatever matches neither address ends here, so with SearchURL unset no page is let through
    // below.
    ev.cancel = true;
    if (openInProgram && IsBrowsableUrl(ev.url))
        openInProgram(ev.url);
}
