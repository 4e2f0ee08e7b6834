#include "mainwin/bars/UrlBar.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "shared/settings/RecentEntries.h"
#include "model/objects/TCh2Object.h"
#include "platform/text/Sjis.h"
#include "platform/files/StringList.h"
#include "shared/settings/Settings.h"
#include "shared/desktop/StatusText.h"
#include "shared/text/TextHelpers.h"
#include "shared/text/UrlHelpers.h"

namespace {

// Enter opens only a text longer than "http://" itself.
constexpr int kShortestEnterText = 8;

}  // namespace

UrlBar::UrlBar(StringList& history, QWidget* parent) : QWidget(parent), history_(history)
{
    setObjectName(QStringLiteral("UrlBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(4);
    LblURL = new QLabel(QStringLiteral("アドレス(&D)"), this);
    LblURL->setObjectName(QStringLiteral("LblURL"));
    CmbURL = new QComboBox(this);
    CmbURL->setObjectName(QStringLiteral("CmbURL"));
    CmbURL->setEditable(true);
    CmbURL->setInsertPolicy(QComboBox::NoInsert);
    CmbURL->setToolTip(QStringLiteral("URLボックス"));
    CmbURL->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    LblURL->setBuddy(CmbURL);
    ButURLEnter = new QToolButton(this);
    ButURLEnter->setObjectName(QStringLiteral("ButURLEnter"));
    ButURLEnter->setText(QStringLiteral("移動"));
    ButURLEnter->setToolTip(QStringLiteral("移動"));
    row->addWidget(LblURL);
    row->addWidget(CmbURL, 1);
    row->addWidget(ButURLEnter);

    connect(ButURLEnter, &QToolButton::clicked, this, [this] { ButURLEnterClick(); });
    // Typed keys reach the box itself when it has the focus, and the box
    // hands Enter to its edit without passing the edit's filters: both are
    // watched.
    CmbURL->installEventFilter(this);
    CmbURL->lineEdit()->installEventFilter(this);
    CmbURL->view()->installEventFilter(this);
    openUrl = [](const std::string& url) {
        if (Ch2Obj)
            Ch2Obj->OpenUrl(url, -1, Cfg.Main.OnLine.get(), false, false);
    };
    addressAsOpened = [](const std::string& url) { return Ch2Obj ? Ch2Obj->AddressAsOpened(url) : url; };
    reloadHistory();
}

void UrlBar::reloadHistory()
{
    const QString text = CmbURL->currentText();
    CmbURL->blockSignals(true);
    CmbURL->clear();
    for (int i = 0; i < history_.count(); ++i)
        CmbURL->addItem(sjisToQString(history_[i]));
    CmbURL->setCurrentIndex(-1);
    CmbURL->setEditText(text);
    CmbURL->blockSignals(false);
}

void UrlBar::showUrl(const std::string& url) { CmbURL->setEditText(sjisToQString(url)); }

std::string UrlBar::boxText() const { return qstringToSjis(CmbURL->currentText()); }

void UrlBar::ButURLEnterClick()
{
    std::string address(trimView(boxText()));
    if (address.find("://") == std::string::npos) {
        // A board the lists know is one board under either scheme and is
        // fetched by the scheme its list gives, so a bare host still reaches
        // an https board (and the box shows it so once it is open).
        address = "http://" + address;
        showUrl(address);
    }
    if (!IsWebSchemeUrl(address)) {
        SetStatusText(utf8ToSjis("http、https、ftp 以外のアドレスは開けません: ") + address, StatusPaneMain, 0, false);
        return;
    }
    if (openUrl)
        openUrl(address);
    // The box and the history keep what was opened: an https board typed
    // without its scheme is not shown as http.
    if (addressAsOpened)
        address = addressAsOpened(address);
    PushRecentEntry(history_, address, kMaxHistory);
    reloadHistory();
    showUrl(address);
}

void UrlBar::CmbURLKeyPress()
{
    if (CmbURL->currentText().size() >= kShortestEnterText)
        ButURLEnter->click();
}

void UrlBar::CmbURLKeyDown()
{
    const int row = CmbURL->view()->currentIndex().row();
    if (row < 0 || row >= history_.count())
        return;
    history_.remove(row);
    CmbURL->removeItem(row);
}

bool UrlBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((watched == CmbURL || watched == CmbURL->lineEdit()) && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        CmbURLKeyPress();
        return true;
    }
    if (watched == CmbURL->view() && key == Qt::Key_Delete)
        CmbURLKeyDown();  // the key still goes on
    return QWidget::eventFilter(watched, event);
}
