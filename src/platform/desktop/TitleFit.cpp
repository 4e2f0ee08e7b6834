#include "platform/desktop/TitleFit.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSpacerItem>
#include <QWidget>

#include <algorithm>

int widthForTitle(const QWidget& window, const QString& title)
{
    // Title bars are commonly drawn in a bold face of the user's font; the
    // picture and the three buttons take about a square of the bar each.
    QFont font = window.font();
    font.setBold(true);
    const QFontMetrics fm(font);
    const int square = fm.height() + 8;
    return fm.horizontalAdvance(title) + 4 * square + 2 * fm.averageCharWidth();
}

void fitTitle(QMessageBox& box)
{
    // A message box sets its own size from its text; a spacer across its
    // grid is the one width it keeps to.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(widthForTitle(box, box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

bool askLineFittingTitle(QWidget* parent, const QString& title, const QString& prompt, QString& text)
{
    // Its parent may go while it is up (the program ending on a signal), and
    // takes the box with it.
    QPointer<QInputDialog> box = new QInputDialog(parent);
    box->setWindowTitle(title);
    box->setInputMode(QInputDialog::TextInput);
    box->setLabelText(prompt);
    box->setTextValue(text);
    // The box sizes itself to its prompt and text box: the text box is made
    // as wide as the title needs, within the box's margins.
    if (auto* edit = box->findChild<QLineEdit*>()) {
        int margins = 0;
        if (const QLayout* layout = box->layout())
            margins = layout->contentsMargins().left() + layout->contentsMargins().right();
        edit->setMinimumWidth(std::max(edit->minimumWidth(), widthForTitle(*box, title) - margins));
    }
    const int answer = box->exec();
    if (!box)
        return false;
    const bool ok = answer == QDialog::Accepted;
    if (ok)
        text = box->textValue();
    delete box;
    return ok;
}
