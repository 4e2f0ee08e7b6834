/*
 * Shows help pages in a window owned by the widget that asked. showFor reuses or makes the window
 * and hands it a topic; showTopic loads the page and records it, with its anchor, in topic_. Link
 * clicks come back through linkClicked, which loads another topic, scrolls, or passes the address
 * to the browser.
 */
#include "dialogs/look/HelpWindow.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include "platform/desktop/WindowPlace.h"
#include "shared/desktop/HelpTopics.h"
#include "shared/desktop/OpenInBrowser.h"

HelpWindow::HelpWindow(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Closing destroys the window, so a pointer got from showFor must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowModality(Qt::NonModal);
    setWindowTitle(QStringLiteral("ヘルプ"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Text = new QTextBrowser(this);
    Text->setObjectName(QStringLiteral("Text"));
    // Otherwise the view would follow links itself, past showTopic, leaving topic_ and the title
    // behind.
    Text->setOpenLinks(false);
    layout->addWidget(Text);
    connect(Text, &QTextBrowser::anchorClicked, this, &HelpWindow::linkClicked);
    // Room for a page of text at the user's font, wholly on the screen it
    // opens on (shrunk to it where larger).
    const QFontMetrics fm(font());
    resize(fm.averageCharWidth() * 80, fm.lineSpacing() * 30);
    keepWindowOnScreens(*this, OnScreen::Whole);
}

void HelpWindow::showTopic(const std::string& topic)
{
    const std::string url = helpTopicUrl(topic);
    topic_ = url.substr(std::string(kHelpUrlPrefix).size());
    const std::string html = helpPageHtml(topic_);
    Text->setHtml(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    const QString title = Text->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ") : title);
    // Anchors can be found only after setHtml. In "page.html#anchor" the '#' is at 9, so
    // substr(10) gives "anchor".
    if (const size_t hash = topic_.find('#'); hash != std::string::npos)
        Text->scrollToAnchor(QString::fromStdString(topic_.substr(hash + 1)));
}

void HelpWindow::linkClicked(const QUrl& url)
{
    const std::string target = url.toString().toStdString();
    if (target.rfind(kHelpUrlPrefix, 0) == 0) {
        showTopic(target.substr(std::string(kHelpUrlPrefix).size()));
        return;
    }
    if (url.scheme().isEmpty() && url.hasFragment()) {
        Text->scrollToAnchor(url.fragment());
        return;
    }
    if (IsBrowsableUrl(target))
        OpenUrlInBrowser(target);
}

HelpWindow* HelpWindow::showFor(QWidget* owner, const std::string& topic)
{
    // Direct children only: a help window of a dialog nested under owner is left alone.
    HelpWindow* window = owner ? owner->findChild<HelpWindow*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!window)
        window = new HelpWindow(owner);
    window->showTopic(topic);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
