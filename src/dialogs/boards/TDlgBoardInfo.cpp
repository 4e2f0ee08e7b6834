#include "dialogs/boards/TDlgBoardInfo.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "dialogs/boards/BoardInfoPages.h"
#include "model/objects/ModelHelpers.h"
#include "platform/Sjis.h"
#include "platform/WindowPlace.h"
#include "shared/Settings.h"

TDlgBoardInfo* DlgBoardInfo = nullptr;

namespace {

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// Server text shows here: its own scripts never run, and a link it holds
// only leaves for the system's browser.
class ServerTextPage : public QWebEnginePage {
public:
    explicit ServerTextPage(QObject* parent) : QWebEnginePage(parent)
    {
        QWebEngineSettings* s = settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            if (BoardInfoLinkMayLeave(url))
                QDesktopServices::openUrl(url);
            return false;
        }
        // The pages are written by the window itself; nothing else loads.
        return !isMainFrame || url.scheme() == QLatin1String("data") || url.toString() == QLatin1String("about:blank");
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

QWebEngineView* serverTextView(QWidget* parent, const char* name)
{
    auto* view = new QWebEngineView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setPage(new ServerTextPage(view));
    // The engine's own menu never shows.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    return view;
}

void showHtml(QWebEngineView* view, const std::string& sjisHtml)
{
    view->setHtml(sjisToQString(sjisHtml), QUrl(QStringLiteral("about:blank")));
}

}  // namespace

bool BoardInfoLinkMayLeave(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("ftp");
}

TDlgBoardInfo::TDlgBoardInfo(QWidget* owner, const std::string& boardName, const std::string& boardUrl)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint), boardName_(boardName), boardUrl_(boardUrl)
{
    setObjectName(QStringLiteral("DlgBoardInfo"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    ButClose = new QToolButton(bar);
    ButClose->setObjectName(QStringLiteral("ButClose"));
    ButClose->setText(q("閉じる"));
    ButClose->setToolTip(q("閉じる"));
    ButReget = new QToolButton(bar);
    ButReget->setObjectName(QStringLiteral("ButReget"));
    ButReget->setText(q("再取得"));
    ButReget->setToolTip(q("再取得"));
    bar->addWidget(ButClose);
    bar->addWidget(ButReget);
    column->addWidget(bar);
    connect(ButClose, &QToolButton::clicked, this, &QWidget::close);
    connect(ButReget, &QToolButton::clicked, this, [this] { ButRegetClick(); });

    Pgc = new QTabWidget(this);
    CwbPic = serverTextView(Pgc, "CwbPic");
    CwbLocal = serverTextView(Pgc, "CwbLocal");
    MemSetting = new QPlainTextEdit(Pgc);
    MemSetting->setObjectName(QStringLiteral("MemSetting"));
    MemSetting->setReadOnly(true);
    Pgc->addTab(CwbPic, q("看板"));
    Pgc->addTab(CwbLocal, q("ローカルルール"));
    Pgc->addTab(MemSetting, QStringLiteral("SETTING.TXT"));
    column->addWidget(Pgc, 1);
    connect(Pgc, &QTabWidget::currentChanged, this, [this] { PgcChange(); });
}

void TDlgBoardInfo::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (placed_)
        return;
    placed_ = true;
    const auto& b = Cfg.BoardInfoTop;
    if (b.Form_Width > 0 && b.Form_Height > 0)
        resize(b.Form_Width, b.Form_Height);
    if (b.Form_Top || b.Form_Left)
        restoreWindowPlace(*this, QPoint(b.Form_Left, b.Form_Top));
    ShowBoardSignPage();
}

void TDlgBoardInfo::ShowBoardSignPage()
{
    setWindowTitle(sjisToQString(boardName_));
    showHtml(CwbPic, SignPage);
    CwbLocal->setUrl(QUrl(QStringLiteral("about:blank")));
}

void TDlgBoardInfo::PgcChange()
{
    if (Pgc->currentWidget() == CwbLocal)
        ShowLocalRules();
    else if (Pgc->currentWidget() == MemSetting)
        ShowSettingTxt();
}

void TDlgBoardInfo::ShowLocalRules()
{
    const std::string url = boardUrl_.empty() ? std::string() : boardUrl_ + "head.txt";
    if (url.find("/head.txt") == std::string::npos || !fetch)
        return;
    std::string body;
    std::string why;
    if (!fetch(url, body, why))
        body = utf8ToSjis("取得出来ませんでした。") + " (" + why + ")";
    localHtml_ = BoardLocalRulesHtml(boardName_, body);
    showHtml(CwbLocal, localHtml_);
}

void TDlgBoardInfo::ShowSettingTxt()
{
    const std::string url = boardUrl_ + "SETTING.TXT";
    std::string body;
    std::string why;
    if (url.find("/SETTING.TXT") == std::string::npos || !fetch || !fetch(url, body, why)) {
        MemSetting->setPlainText(q("取得出来ませんでした。"));
        return;
    }
    MemSetting->setPlainText(sjisToQString(trimText(body)));
}

void TDlgBoardInfo::ButRegetClick()
{
    for (const std::string& path : {TitlePicturePath, BackPicturePath})
        if (!path.empty())
            QFile::remove(QString::fromStdString(path));
    if (!CacheFolder.empty())
        QFile::remove(QString::fromStdString(CacheFolder + "head.txt"));
    const std::function<void()> again = reopen;
    close();
    if (again)
        QTimer::singleShot(0, again);
}

void TDlgBoardInfo::closeEvent(QCloseEvent* event)
{
    Cfg.BoardInfoTop.Form_Top = windowPlace(*this).y();
    Cfg.BoardInfoTop.Form_Left = windowPlace(*this).x();
    Cfg.BoardInfoTop.Form_Width = width();
    Cfg.BoardInfoTop.Form_Height = height();
    QWidget::closeEvent(event);
}
