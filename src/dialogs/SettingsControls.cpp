/*
 * Builds the settings pages' controls and shows the dialog's messages. Controls made with a parent
 * are owned by it, while those from label and rowOf start without one and belong to the caller
 * until a layout or parent takes them.
 */
#include "dialogs/SettingsControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include "platform/text/Sjis.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"

namespace settingsui {

QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

QLineEdit* edit(QWidget* parent, const char* name, bool masked) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (masked) e->setEchoMode(QLineEdit::Password);
    return e;
}

QSpinBox* updown(QWidget* parent, const char* name, int lo, int hi) {
    auto* e = new QSpinBox(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setRange(lo, hi);
    return e;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt makes push buttons in a dialog auto-default, and Enter would then press the one with the
    // focus.
    b->setAutoDefault(false);
    return b;
}

QLabel* label(const char* text) { return new QLabel(QString::fromUtf8(text)); }

// Once in the row the widgets become children of w and are deleted with it. The stretch at the end
// takes the spare width.
QWidget* rowOf(std::initializer_list<QWidget*> widgets) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* x : widgets) row->addWidget(x);
    row->addStretch(1);
    return w;
}

void tell(const std::string& utf8) { uiMessageBox(kDefaultMessageCaption, utf8ToSjis(utf8), mbOk); }

// Passes its text on as it is, whereas tell converts from UTF-8. Any answer but OK counts as a
// refusal.
bool ask(const std::string& sjis) { return uiMessageBox(kDefaultMessageCaption, sjis, mbOkCancel | 0x30) == idOk; }

}  // namespace settingsui
