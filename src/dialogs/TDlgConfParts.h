#pragma once
// What the settings dialog's files share: the colour panel of its colour
// settings, the list of its pages, the items of its boxes, and the small
// conversions between the boxes' text and the settings' Shift_JIS.
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QMouseEvent>

#include <initializer_list>
#include <string>

#include "dialogs/SettingsConversions.h"
#include "dialogs/TDlgConf.h"
#include "platform/text/Sjis.h"
#include "shared/settings/Settings.h"
#include "view/look/WindowsLook.h"

class ColorPanel : public QFrame {
public:
    explicit ColorPanel(QWidget* parent) : QFrame(parent) {
        setFrameShape(QFrame::Box);
        setMinimumSize(60, 20);
        setAutoFillBackground(true);
        setToolTip(QStringLiteral("クリックで変更"));
    }
    int color = SysColor::Window;
    FontSpec* font = nullptr;  // shown in the panel's sample text when set
    void show() {
        QPalette p = palette();
        p.setColor(QPalette::Window, windowsColorToQColor(color));
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QColor c = QColorDialog::getColor(windowsColorToQColor(color), this);
        if (!c.isValid()) return;
        color = c.red() | (c.green() << 8) | (c.blue() << 16);
        show();
    }
};

namespace dlgconf {

inline QString q(const std::string& sjis) { return sjisToQString(sjis); }
// A path on disk (the data folders) as the widgets show it.
inline QString diskQ(const std::string& onDisk) { return QFile::decodeName(onDisk.c_str()); }
inline std::string s(const QString& text) { return qstringToSjis(text); }
inline std::string trimmed(const QString& text) { return s(text.trimmed()); }

struct PageInfo {
    const char* node;
    const char* title;
    const char* description;
};
const PageInfo kPages[TDlgConf::kPageCount] = {
    {"基本設定", "基本設定", "全般の設定をします。"},
    {"板一覧", "板一覧", "Aペインの設定をします。"},
    {"スレッド一覧", "スレッド一覧", "Bペインの設定をします。"},
    {"スレッド", "スレッド", "Cペインの基本設定をします。"},
    {"デザイン", "スレッド - デザイン", "Cペインのデザインを設定します。"},
    {"画像", "スレッド - 画像", "Cペインの画像に関する設定をします。"},
    {"エディタ", "エディタ", "エディタに関する設定をします。"},
    {"ブラウザ", "ブラウザ", "ブラウザの設定をします。"},
    {"BBS", "BBS", "掲示板サイトの個別設定をします。"},
    {"機能1", "機能1", "Zavelの各種機能を設定をします。"},
    {"機能2", "機能2", "Zavelの各種機能を設定をします。"},
    {"キーバインド", "キーバインド", "各機能のショートカットキーを設定します。"},
    {"マウス", "マウス", "マウスの設定をします。"},
    {"その他", "その他", "その他詳細な設定します。"},
};

const char* const kAlignItems[] = {"上に表示", "左に表示", "右に表示", "下に表示"};
const char* const kMouseItems[] = {"シングルクリック", "ダブルクリック"};
const char* const kTabStyles[] = {"ボタン", "フラットボタン", "タブ"};
const char* const kTrayItems[] = {"使わない", "最小化時のみ", "常に使う"};

inline QComboBox* combo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}
template <size_t N>
inline QComboBox* combo(QWidget* parent, const char* name, const char* const (&items)[N]) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char* i : items) c->addItem(QString::fromUtf8(i));
    return c;
}
inline FontSpec fontSpecOf(const QFont& f, int color) {
    FontSpec cell;
    cell.Name = qstringToSjis(f.family());
    cell.Size = f.pointSize() > 0 ? f.pointSize() : 9;
    cell.Height = f.pixelSize() > 0 ? -f.pixelSize() : -((cell.Size * 96 + 36) / 72);
    cell.Charset = 128;
    cell.Color = color;
    cell.Bold = f.bold();
    cell.Italic = f.italic();
    return cell;
}

inline void showFontIn(QWidget* w, const FontSpec& font) {
    w->setFont(fontFromCell(font));
}

// A cell that names no item of its box shows the nearest item, so Apply
// never stores a value the box does not offer.
inline void showItem(QComboBox* box, int item) { box->setCurrentIndex(settingsconv::clampTo(item, 0, box->count() - 1)); }

inline bool fileExists(const std::string& sjisPath) {
    return !sjisPath.empty() && QFileInfo(q(sjisPath)).isFile();
}

}  // namespace dlgconf
