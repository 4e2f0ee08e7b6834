#pragma once
// The external-tools registration window: edits the list of Tools.ini
// (add, change, delete, reorder, pick a file). 閉じる writes Tools.ini anew
// and has the tools menu rebuilt; closing by the title bar keeps the file as
// it was.
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// One registered tool, texts in Shift_JIS as Tools.ini keeps them.
struct ToolEntry {
    std::string title, fileName, execDir, option;
    int style = 0;
};

// Tool0, Tool1, ... of ConfPath/Tools.ini up to the first empty title.
std::vector<ToolEntry> ReadToolsIni();
// Writes the list as Tool0, Tool1, ... in place of the whole file. False
// when the file could not be written; the old one then stays.
bool WriteToolsIni(const std::vector<ToolEntry>& tools);

class TDlgGearConf : public QDialog {
public:
    explicit TDlgGearConf(QWidget* owner);

    QLineEdit* EdtTitle = nullptr;
    QLineEdit* EdtFileName = nullptr;
    QPushButton* ButFileName = nullptr;
    QLineEdit* EdtExecDir = nullptr;
    QLineEdit* EdtOption = nullptr;
    QComboBox* CmbStyle = nullptr;
    QLabel* ImgIcon = nullptr;
    QListWidget* LsbTools = nullptr;
    QToolButton* ButUp = nullptr;
    QToolButton* ButDown = nullptr;
    QPushButton* ButAdd = nullptr;
    QPushButton* ButDelete = nullptr;
    QPushButton* ButEdit = nullptr;
    QPushButton* ButHelp = nullptr;
    QPushButton* ButClose = nullptr;

    const std::vector<ToolEntry>& tools() const { return tools_; }
    int currentStyle() const { return style_; }

    void FormShow();
    void LsbToolsClick();
    void EdtTitleChange();
    void CmbStyleChange();
    // Fills the edits from a picked file (the file dialog's answer).
    void useFile(const QString& path);
    void ButFileNameClick();
    void ButAddClick();
    void ButEditClick();
    void ButDeleteClick();
    void ButUpClick();
    void ButDownClick();
    void ButCloseClick();

    // Run after 閉じる has written Tools.ini: rebuilds the tools menu.
    std::function<void()> rebuildMenu;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    bool checkInput();
    ToolEntry edited() const;
    void clearEdits();
    void showIcon(const std::string& fileName, const std::string& title);
    void select(int row);

    std::vector<ToolEntry> tools_;
    int style_ = 5;
};
