#include "platform/TitleFit.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QWidget>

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
