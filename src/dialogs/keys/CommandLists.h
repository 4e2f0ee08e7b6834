#pragma once
// The command lists of the key and gesture pages: a row per command with its
// category, caption and key or gesture, the command's name kept in the row.
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

struct SettingsCommand;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A report list with the columns given (heading, width in pixels), one row
// selected at most.
QTreeWidget* commandList(QWidget* parent, const char* name, std::initializer_list<std::pair<const char*, int>> columns);

// The columns widen to their texts at the dialog's font (the picture column
// keeps its width); none narrows below the width given. The list is never
// narrower than its columns, so the last one is never cut off at the right.
void fitColumns(QTreeWidget* list);

// Shift_JIS text with every "&" removed.
QString withoutAmp(const std::string& sjis);
// The category up to its "(&": "コントロール(&C)" is "コントロール"; none gives "".
QString categoryHead(const std::string& sjis);

// A row for c: its category (whole without "&", or only its head), its
// caption without "&" and, in a list of four columns, keyText right-aligned.
// The row keeps the command's name (Qt::UserRole of column 0).
QTreeWidgetItem* commandRow(QTreeWidget* list, const SettingsCommand& c, const QString& keyText,
                            bool categoryHeadOnly);
// The name a row keeps.
std::string commandOfRow(const QTreeWidgetItem* row);
// A key list's row shows text for key; the row keeps the key itself, so that
// rows are compared by key and never by how a key is written.
void setRowKey(QTreeWidgetItem* row, uint16_t key, const QString& text);
uint16_t rowKey(const QTreeWidgetItem* row);
