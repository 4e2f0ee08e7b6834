/*
 * Shows the commands with their keys in two lists and moves keys between commands. A pick in a
 * list brings that command's key into HotKey1; a change of the box runs HotKey1Change, which
 * updates the note and marks in LsvActionOld the row that shows the key. ButShortCutSetClick then
 * binds the box's key to the command picked in LsvActionNew, after taking it from its former
 * holder. The handlers set one another off through Qt's signals, and markingHolder_ keeps the
 * page's own marking from being taken for a pick. Key 0 stands for no key throughout.
 */
#include "dialogs/keys/KeyBindingPage.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "dialogs/SettingsControls.h"
#include "dialogs/SettingsDialogHost.h"
#include "dialogs/keys/CommandLists.h"
#include "dialogs/keys/ShortcutBox.h"
#include "platform/text/Sjis.h"
#include "platform/desktop/TextBoxKeys.h"
#include "platform/desktop/UiHooks.h"
#include "shared/desktop/MessageBox.h"

using namespace settingsui;

KeyBindingPage::KeyBindingPage(SettingsDialogHost* host, QWidget* parent) : QWidget(parent), host_(host) {
    setObjectName(QStringLiteral("TabShortCut"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label("現在の設定"));
    LsvActionOld = commandList(this, "LsvActionOld", {{"", 18}, {"カテゴリ", 80}, {"アクション", 168}, {"ショートカット", 80}});
    column->addWidget(LsvActionOld, 1);
    HotKey1 = new ShortcutBox(this);
    HotKey1->setObjectName(QStringLiteral("HotKey1"));
    HotKey1->setToolTip(QStringLiteral("ここで登録するキーを実際に押して下さい"));
    // The box records what a command would hold, and only that.
    HotKey1->setNamer([this](QKeyCombination pressed) { return host_->keySequenceOf(host_->keyOf(QKeySequence(pressed))); });
    ButShortCutSet = button(this, "ButShortCutSet", "設定");
    ButShortCutDefa = button(this, "ButShortCutDefa", "ﾃﾞﾌｫﾙﾄ");
    column->addWidget(rowOf({label("ショートカットキー"), HotKey1, ButShortCutSet, ButShortCutDefa}));
    LblShortCutNote = new QLabel(this);
    LblShortCutNote->setObjectName(QStringLiteral("LblShortCutNote"));
    LblShortCutNote->setWordWrap(true);
    LblShortCutNote->setTextFormat(Qt::PlainText);
    column->addWidget(LblShortCutNote);
    column->addWidget(label("アクション"));
    LsvActionNew = commandList(this, "LsvActionNew", {{"", 18}, {"カテゴリ", 80}, {"アクション", 168}, {"ショートカット", 80}});
    column->addWidget(LsvActionNew, 1);

    connect(HotKey1, &ShortcutBox::keySequenceChanged, this, [this] { HotKey1Change(); });
    // An empty reason means the last press was accepted, and the note is worked out afresh. This
    // matters when the same key is pressed again after a refused one: the box's key has not
    // changed, so keySequenceChanged stays silent and only this signal removes the old refusal.
    connect(HotKey1, &ShortcutBox::refused, this, [this](const QString& why) {
        if (why.isEmpty())
            showNoteOfKey();
        else
            LblShortCutNote->setText(why);
    });
    connect(ButShortCutSet, &QPushButton::clicked, this, &KeyBindingPage::ButShortCutSetClick);
    connect(ButShortCutDefa, &QPushButton::clicked, this, &KeyBindingPage::ButShortCutDefaClick);
    connect(LsvActionNew, &QTreeWidget::itemSelectionChanged, this, &KeyBindingPage::LsvActionNewChange);
    // The next key press then goes straight to the box. Only a click does this: moving through the
    // list with the arrow keys changes the selection but leaves the focus in the list.
    connect(LsvActionNew, &QTreeWidget::itemClicked, this, [this] { HotKey1->setFocus(); });
    connect(LsvActionOld, &QTreeWidget::itemSelectionChanged, this, &KeyBindingPage::LsvActionOldChange);
    connect(LsvActionOld, &QTreeWidget::itemClicked, this, [this] { HotKey1->setFocus(); });
}

void KeyBindingPage::fillKeyLists() {
    for (QTreeWidget* t : {LsvActionOld, LsvActionNew}) {
        t->setUpdatesEnabled(false);
        t->clear();
    }
    for (const SettingsCommand& c : host_->commands()) {
        if (c.separator) continue;
        const QString key = sjisToQString(host_->keyText(c.key));
        // commandRow has already written the key's text; setRowKey is needed for the number behind
        // it, without which rowKey would give 0 and the row could not be found by its key.
        setRowKey(commandRow(LsvActionOld, c, key, false), c.key, key);
        setRowKey(commandRow(LsvActionNew, c, key, false), c.key, key);
    }
    for (QTreeWidget* t : {LsvActionOld, LsvActionNew}) {
        // The selection handlers return when no row is selected, so refilling the lists leaves the
        // key in the box as it was.
        t->setCurrentItem(nullptr);
        t->clearSelection();
        fitColumns(t);
        t->setUpdatesEnabled(true);
    }
}

void KeyBindingPage::showNoteOfKey() {
    const uint16_t key = host_->keyOf(HotKey1->keySequence());
    // The note starts empty, so a key with nothing to say about it clears an earlier note. A
    // holder outside the commands outranks the remark on text boxes, as such a key cannot be set
    // at all.
    QString note;
    if (key) {
        const QString keyText = sjisToQString(host_->keyText(key));
        const std::string holder = host_->keyHolder(key);
        if (!holder.empty())
            note = keyText + QStringLiteral(" は") + sjisToQString(holder) + QStringLiteral("なので、設定できません。");
        else if (textBoxKeeps(host_->keySequenceOf(key)[0]))
            note = QStringLiteral("文字の入力欄では、") + keyText +
                   QStringLiteral(" は入力欄の入力や編集に使われます。コマンドは入力欄の外で押したときに実行されます。");
    }
    if (LblShortCutNote->text() != note) LblShortCutNote->setText(note);
}

void KeyBindingPage::LsvActionNewChange() {
    const auto rows = LsvActionNew->selectedItems();
    if (rows.isEmpty()) return;
    const uint16_t key = rowKey(rows[0]);
    // A command without a key empties the box. If the box's key changes by this, HotKey1Change
    // runs before this call returns and moves the mark in LsvActionOld.
    HotKey1->setKeySequence(key ? host_->keySequenceOf(key) : QKeySequence());
}

void KeyBindingPage::LsvActionOldChange() {
    // The page marks the key's holder there itself: that is no pick.
    if (markingHolder_) return;
    const auto rows = LsvActionOld->selectedItems();
    if (rows.isEmpty()) return;
    // The pointer stays valid through the calls below, which change selections but delete no row.
    QTreeWidgetItem* picked = rows[0];
    const std::string name = commandOfRow(picked);
    // A command picked in either list is the one 設定 binds: the other list
    // follows, and the box shows the command's key.
    for (int i = 0; i < LsvActionNew->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = LsvActionNew->topLevelItem(i);
        if (commandOfRow(row) != name) continue;
        if (!row->isSelected()) {
            // This sets off a chain that ends before the next line: LsvActionNewChange puts the
            // command's key in the box, and HotKey1Change clears the selection of LsvActionOld and
            // marks the key's holder.
            LsvActionNew->setCurrentItem(row);
            LsvActionNew->scrollToItem(row);
        }
        break;
    }
    // A command without a key has no holder to mark: its row stays picked.
    if (LsvActionOld->selectedItems().isEmpty()) {
        markingHolder_ = true;
        // This is reached, for example, when the box held a key and a command without one is
        // picked: the box is emptied, HotKey1Change clears this list and finds nothing to mark.
        // The flag keeps the reselection from running this handler again.
        picked->setSelected(true);
        markingHolder_ = false;
    }
}

void KeyBindingPage::HotKey1Change() {
    showNoteOfKey();
    // Without the flag, marking a row would count as picking it. With command A picked and a key
    // of command B pressed, B's row would be marked, LsvActionOldChange would pick B in
    // LsvActionNew, and 設定 would act on B instead of A.
    markingHolder_ = true;
    LsvActionOld->clearSelection();
    const uint16_t key = host_->keyOf(HotKey1->keySequence());
    // With key 0 the loop does not run; it would otherwise mark the first command that has no key.
    for (int i = 0; key && i < LsvActionOld->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = LsvActionOld->topLevelItem(i);
        if (rowKey(row) == key) {
            row->setSelected(true);
            LsvActionOld->scrollToItem(row);
            break;
        }
    }
    markingHolder_ = false;
}

void KeyBindingPage::ButShortCutSetClick() {
    const uint16_t key = host_->keyOf(HotKey1->keySequence());
    const QString keyText = sjisToQString(host_->keyText(key));
    // These row pointers are used until the end of the method, which only rewrites rows and must
    // not rebuild the lists.
    const auto rows = LsvActionNew->selectedItems();
    bool held = false;
    for (const SettingsCommand& c : host_->commands())
        held = held || (key && c.key == key);
    // With no command picked, 設定 can only take a key off its holder; with
    // none to take it off, it says where a command is picked.
    if (rows.isEmpty() && !held) {
        uiMessageBox(kDefaultMessageCaption,
                     utf8ToSjis("キーを設定するアクションを、「アクション」か「現在の設定」の一覧で選んで下さい。"), mbOk);
        HotKey1->setFocus();
        return;
    }
    if (key) {
        // A key that a menu or a box holds would run neither the command
        // nor reliably the other: it is refused, whatever command is chosen.
        const std::string holder = host_->keyHolder(key);
        if (!holder.empty()) {
            uiMessageBox(kDefaultMessageCaption,
                         host_->keyText(key) + utf8ToSjis(" は") + holder + utf8ToSjis("なので、設定できません。"),
                         mbOk);
            HotKey1->setFocus();
            return;
        }
        // At most one command is expected to hold the key, so the search stops at the first match.
        for (const SettingsCommand& c : host_->commands()) {
            if (c.key != key) continue;
            // The picked command holds the key already: nothing moves.
            if (!rows.isEmpty() && commandOfRow(rows[0]) == c.name) {
                HotKey1->setFocus();
                return;
            }
            const std::string question = host_->keyText(key) + utf8ToSjis(" は「") + qstringToSjis(withoutAmp(c.caption)) +
                                         utf8ToSjis("」に設定されています。\r\n設定を移します。");
            // Two commands never share a key, as neither would run from it:
            // キャンセル leaves both commands as they were.
            if (!ask(question)) {
                HotKey1->setFocus();
                return;
            }
            // The former holder gives up the key before the picked command receives it below, so
            // the two do not share it even for a moment.
            host_->setCommandKey(c.name, 0);
            // Its row in the list being edited shows it without the key.
            for (int i = 0; i < LsvActionNew->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = LsvActionNew->topLevelItem(i);
                if (commandOfRow(row) == c.name) {
                    setRowKey(row, 0, QString());
                    break;
                }
            }
            break;
        }
        // The row is looked up by the key it shows, whichever command it belongs to. The picked
        // command's own row in this list is not given the new key; only LsvActionNew shows that.
        for (int i = 0; i < LsvActionOld->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = LsvActionOld->topLevelItem(i);
            if (rowKey(row) == key) {
                setRowKey(row, 0, QString());
                break;
            }
        }
    }
    // With no command picked, the key has just been taken off its holder and ends up on none. With
    // a command picked and an empty box, key is 0 and the command loses its key.
    if (!rows.isEmpty()) {
        host_->setCommandKey(commandOfRow(rows[0]), key);
        setRowKey(rows[0], key, keyText);
    }
    HotKey1->setFocus();
}

void KeyBindingPage::ButShortCutDefaClick() {
    const std::vector<SettingsCommand> lost = host_->loadDefaultKeys();
    // The lists are rebuilt before the message opens, so they already show the restored keys
    // behind it. The entries in lost still carry the keys to be named in the text.
    fillKeyLists();
    if (lost.empty()) return;
    std::string text = utf8ToSjis("次のキーは、初期設定で別のコマンドのキーに戻ったため、外しました。\r\n");
    for (const SettingsCommand& c : lost)
        text += "\r\n" + host_->keyText(c.key) + utf8ToSjis(" 「") + qstringToSjis(withoutAmp(c.caption)) + utf8ToSjis("」");
    uiMessageBox(kDefaultMessageCaption, text, mbOk);
}
