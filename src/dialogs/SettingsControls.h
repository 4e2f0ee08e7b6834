#pragma once
// The controls the settings dialog's pages are made of, made alike on every
// page (a button is never the default one, so Enter stays with OK), and the
// dialog's two message forms.
#include <initializer_list>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;

namespace settingsui {

QCheckBox* check(QWidget* parent, const char* name, const char* caption);
QLineEdit* edit(QWidget* parent, const char* name, bool masked = false);
QSpinBox* updown(QWidget* parent, const char* name, int lo, int hi);
QPushButton* button(QWidget* parent, const char* name, const char* caption);
QLabel* label(const char* text);
// The widgets side by side, left-aligned.
QWidget* rowOf(std::initializer_list<QWidget*> widgets);

// A plain information box (UTF-8 text).
void tell(const std::string& utf8);
// A warning with OK and キャンセル (Shift_JIS text); true for OK.
bool ask(const std::string& sjis);

}  // namespace settingsui
