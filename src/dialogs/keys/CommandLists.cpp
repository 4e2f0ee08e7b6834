/*
 * Builds and fills the tree lists that the key and gesture pages share. A list starts with given
 * column widths, gets its rows from commandRow, and then goes through fitColumns, which needs the
 * rows in place to measure them. What the user reads is kept apart from what the code compares:
 * the command's name sits in the user data of column 0 and a key's number in that of column 3,
 * where commandOfRow and rowKey find them again.
 */
#include "dialogs/keys/CommandLists.h"

#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QTreeWidget>

#include "dialogs/SettingsDialogHost.h"
#include "platform/text/Sjis.h"

QTreeWidget* commandList(QWidget* parent, const char* name, std::initializer_list<std::pair<const char*, int>> columns) {
    auto* t = new QTreeWidget(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setRootIsDecorated(false);
    t->setColumnCount(static_cast<int>(columns.size()));
    QStringList heads;
    for (const auto& c : columns) heads << QString::fromUtf8(c.first);
    t->setHeaderLabels(heads);
    int i = 0;
    for (const auto& c : columns) t->setColumnWidth(i++, c.second);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setUniformRowHeights(true);
    return t;
}

void fitColumns(QTreeWidget* t) {
    int total = 0;
    for (int i = 0; i < t->columnCount(); ++i) {
        // The present width is the floor, so a refill with shorter texts does not narrow a column:
        // at 80, texts that need 95 make it 95, and later ones that need 60 leave it at 95.
        const int given = t->columnWidth(i);
        if (i > 0) {
            t->resizeColumnToContents(i);
            if (t->columnWidth(i) < given) t->setColumnWidth(i, given);
        }
        total += t->columnWidth(i);
    }
    // The keys stand right-aligned under a heading aligned the same way.
    if (t->columnCount() > 3) t->headerItem()->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // With columns of 18, 80, 168 and 80, a frame of 1 and a scroll bar of 16, the minimum is 346
    // + 2 + 16 + 2 = 366 pixels.
    t->setMinimumWidth(total + 2 * t->frameWidth() +
                       t->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, t) + 2);
}

QString withoutAmp(const std::string& sjis) { return sjisToQString(sjis).remove(QLatin1Char('&')); }

QString categoryHead(const std::string& sjis) {
    const QString c = sjisToQString(sjis);
    const qsizetype at = c.indexOf(QStringLiteral("(&"));
    return at < 0 ? QString() : c.left(at);
}

QTreeWidgetItem* commandRow(QTreeWidget* list, const SettingsCommand& c, const QString& keyText,
                            bool categoryHeadOnly) {
    auto* row = new QTreeWidgetItem(list);
    row->setText(1, categoryHeadOnly ? categoryHead(c.category) : withoutAmp(c.category));
    row->setText(2, withoutAmp(c.caption));
    if (list->columnCount() > 3) {
        row->setText(3, keyText);
        row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    }
    row->setData(0, Qt::UserRole, QString::fromStdString(c.name));
    return row;
}

std::string commandOfRow(const QTreeWidgetItem* row) {
    return row ? row->data(0, Qt::UserRole).toString().toStdString() : std::string();
}

void setRowKey(QTreeWidgetItem* row, uint16_t key, const QString& text) {
    row->setText(3, text);
    row->setData(3, Qt::UserRole, static_cast<int>(key));
}

// A row that never went through setRowKey has no data in column 3 and reads as 0, the same as a
// command without a key.
uint16_t rowKey(const QTreeWidgetItem* row) {
    return row ? static_cast<uint16_t>(row->data(3, Qt::UserRole).toInt()) : 0;
}
