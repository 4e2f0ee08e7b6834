/*
 * Lets the user compose a mouse gesture with arrow buttons and register it for a command. The
 * arrows build up the text in EdtGesture; Button2Click joins that text with the command picked in
 * LsvAction, adds a row to LsvGestureNew and a line to Cfg.GestureList, and saves. Deletion and
 * reset change the same global list and save it the same way. The rows are a view of that list and
 * must be kept in step with it, since the check for duplicates reads the list and not the rows.
 */
#include "dialogs/keys/GesturePage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/SettingsControls.h"
#include "dialogs/SettingsDialogHost.h"
#include "dialogs/keys/CommandLists.h"
#include "platform/text/Sjis.h"
#include "shared/settings/GestureFile.h"
#include "shared/settings/Settings.h"

using namespace settingsui;

GesturePage::GesturePage(SettingsDialogHost* host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabMouse"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* wheel = new QGroupBox(QStringLiteral("マウス動作"), this);
    auto* form = new QFormLayout(wheel);
    ChkWheelTabChange = check(this, "ChkWheelTabChange", "マウスホイールでタブを切り替える");
    form->addRow(ChkWheelTabChange);
    column->addWidget(wheel);

    auto* box = new QGroupBox(QStringLiteral("マウスジェスチャ"), this);
    auto* col = new QVBoxLayout(box);
    column->addWidget(box, 1);
    ChkMouseGestureMode = check(this, "ChkMouseGestureMode", "マウスジェスチャ機能を使う");
    EdtMouseScale = updown(this, "EdtMouseScale", 10, 500);
    col->addWidget(rowOf({ChkMouseGestureMode, label("検知感度"), EdtMouseScale}));
    LsvAction = commandList(this, "LsvAction", {{"", 18}, {"カテゴリ", 80}, {"アクション", 210}});
    col->addWidget(LsvAction, 1);
    // The click handler copies value, as a click comes after this constructor has returned; a
    // reference to the parameter would dangle by then.
    auto arrow = [this](const char* name, const char* text, const char* hint, std::string value) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QString::fromUtf8(text));
        b->setToolTip(QString::fromUtf8(hint));
        connect(b, &QToolButton::clicked, this, [this, value] { ButArrowClick(value); });
        return b;
    };
    QToolButton* up = arrow("ButUp", "↑", "上", gesture::up());
    QToolButton* lt = arrow("ButLeft", "←", "左", gesture::left());
    QToolButton* rt = arrow("ButRight", "→", "右", gesture::right());
    QToolButton* dn = arrow("ButDown", "↓", "下", gesture::down());
    ButClear = arrow("ButClear", "×", "クリア", std::string());
    ButClear->setEnabled(false);
    EdtGesture = edit(this, "EdtGesture");
    EdtGesture->setReadOnly(true);
    // A field of blanks counts as empty here, as it does in Button2Click, which trims before its
    // check. Changes made by code arrive here too, so clearing the field also turns the button
    // off.
    connect(EdtGesture, &QLineEdit::textChanged, this,
            [this](const QString& t) { ButClear->setEnabled(!t.trimmed().isEmpty()); });
    Button2 = button(this, "Button2", "登録");
    ButDelete = button(this, "ButDelete", "削除");
    // The list starts without a selection and sends no signal for that, so the first state is set
    // by hand.
    ButDelete->setEnabled(false);
    ButDefault = button(this, "ButDefault", "デフォルト");
    // The recorder's buttons stand in a cross, each arrow where it points.
    auto* cross = new QWidget(this);
    auto* grid = new QGridLayout(cross);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    grid->addWidget(up, 0, 1);
    grid->addWidget(lt, 1, 0);
    grid->addWidget(ButClear, 1, 1);
    grid->addWidget(rt, 1, 2);
    grid->addWidget(dn, 2, 1);
    col->addWidget(rowOf({cross, label("ジェスチャ"), EdtGesture, Button2, ButDelete, ButDefault}));
    LsvGestureNew = commandList(this, "LsvGestureNew", {{"", 18}, {"カテゴリ", 80}, {"アクション", 160}, {"ジェスチャ", 120}});
    col->addWidget(LsvGestureNew, 1);
    connect(LsvGestureNew, &QTreeWidget::itemSelectionChanged, this,
            [this] { ButDelete->setEnabled(!LsvGestureNew->selectedItems().isEmpty()); });
    connect(Button2, &QPushButton::clicked, this, &GesturePage::Button2Click);
    connect(ButDelete, &QPushButton::clicked, this, &GesturePage::ButDeleteClick);
    connect(ButDefault, &QPushButton::clicked, this, &GesturePage::ButDefaultClick);
}

void GesturePage::fillActionList() {
    // Painting is held back while the rows are replaced. It has to be turned on again at the end,
    // or the list would stop repainting.
    LsvAction->setUpdatesEnabled(false);
    LsvAction->clear();
    for (const SettingsCommand& c : host_->commands())
        if (!c.separator) commandRow(LsvAction, c, QString(), false);
    LsvAction->setCurrentItem(nullptr);
    LsvAction->clearSelection();
    fitColumns(LsvAction);
    LsvAction->setUpdatesEnabled(true);
}

void GesturePage::fillGestureList() {
    LsvGestureNew->clear();
    for (const std::string& line : Cfg.GestureList.lines()) {
        SettingsCommand c;
        if (!host_->findGestureCommand(gesture::commandOf(line), c)) continue;
        QTreeWidgetItem* row = commandRow(LsvGestureNew, c, QString(), true);
        row->setText(3, sjisToQString(gesture::gestureOf(line)));
    }
    LsvGestureNew->clearSelection();
    LsvGestureNew->setCurrentItem(nullptr);
    fitColumns(LsvGestureNew);
}

// The list in memory keeps its change even when the write fails; the failure is only passed on
// through writeFailed.
void GesturePage::saveGestures() {
    if (!gesture::saveGestures(Cfg.GestureList, Cfg.ConfPath))
        emit writeFailed(QStringLiteral("MouseGesture.ini を書き込めませんでした。"));
}

void GesturePage::ButArrowClick(const std::string& arrow) {
    if (arrow.empty()) {
        EdtGesture->clear();
        return;
    }
    // The field itself holds the gesture so far: its text goes to Shift_JIS, appendArrow extends
    // it, and the result comes back for display.
    EdtGesture->setText(sjisToQString(gesture::appendArrow(qstringToSjis(EdtGesture->text()), arrow)));
}

void GesturePage::Button2Click() {
    const auto rows = LsvAction->selectedItems();
    if (rows.isEmpty()) {
        tell("登録するアクションを選択して下さい。");
        return;
    }
    const std::string g = qstringToSjis(EdtGesture->text().trimmed());
    if (g.empty()) {
        tell("ジェスチャを指定して下さい。");
        return;
    }
    // A gesture is registered once at most, but nothing here stops one command from having several
    // gestures.
    if (gesture::indexOfGesture(Cfg.GestureList, g) >= 0) {
        tell("このジェスチャは既に登録されています。");
        return;
    }
    const std::string name = commandOfRow(rows[0]);
    SettingsCommand c;
    // This lookup comes before the first change, so a command that is not found leaves the rows,
    // the list and the field as they were.
    if (!host_->findGestureCommand(name, c)) return;
    QTreeWidgetItem* row = commandRow(LsvGestureNew, c, QString(), true);
    row->setText(3, sjisToQString(g));
    // ButDeleteClick rebuilds exactly this form, gesture, "=" and name, to recognise the line
    // again; the two must change together.
    Cfg.GestureList.add(g + "=" + name);
    EdtGesture->clear();
    saveGestures();
}

void GesturePage::ButDeleteClick() {
    const auto rows = LsvGestureNew->selectedItems();
    if (rows.isEmpty()) {
        tell("削除するジェスチャを選択して下さい。");
        return;
    }
    const std::string g = qstringToSjis(rows[0]->text(3));
    const std::string name = commandOfRow(rows[0]);
    const int at = gesture::indexOfGesture(Cfg.GestureList, g);
    // The test for a negative index has to stay first, as the others index the list with it. The
    // whole line must equal what the row stands for, so a line with the same gesture but another
    // command is not removed.
    if (at < 0 || gesture::commandOf(Cfg.GestureList[at]) != name || Cfg.GestureList[at] != g + "=" + name) {
        tell("登録から発見出来ませんでした。");
        return;
    }
    Cfg.GestureList.remove(at);
    saveGestures();
    // Deleting the item also takes it out of the tree. It comes last, so a refusal above leaves
    // the row in view.
    delete rows[0];
}

void GesturePage::ButDefaultClick() {
    if (!ask(utf8ToSjis("登録されているジェスチャを初期状態に戻します。"))) return;
    // fillGestureList reads Cfg.GestureList, so the list has to be replaced before the rows are
    // rebuilt.
    Cfg.GestureList = DefaultGestureLines();
    saveGestures();
    fillGestureList();
}
