#pragma once
// The settings dialog's mouse page (マウス): the wheel setting and the mouse
// gestures. The gesture list and MouseGesture.ini change at every
// registration, deletion and reset, whatever the dialog's OK or キャンセル;
// the check box and the sensitivity are settings the dialog's Apply writes.
#include <QWidget>

#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class SettingsDialogHost;

class GesturePage : public QWidget {
    Q_OBJECT
public:
    GesturePage(SettingsDialogHost* host, QWidget* parent);

    QCheckBox* ChkWheelTabChange;
    QCheckBox* ChkMouseGestureMode;
    QSpinBox* EdtMouseScale;
    QTreeWidget* LsvAction;
    QLineEdit* EdtGesture;
    QToolButton* ButClear;
    QPushButton* Button2;
    QPushButton* ButDelete;
    QPushButton* ButDefault;
    QTreeWidget* LsvGestureNew;

    // The commands to choose from, and the gestures registered, no row selected.
    void fillActionList();
    void fillGestureList();

    void ButArrowClick(const std::string& arrow);  // "" clears
    void Button2Click();
    void ButDeleteClick();
    void ButDefaultClick();

signals:
    // MouseGesture.ini could not be written (Japanese).
    void writeFailed(const QString& what);

private:
    void saveGestures();

    SettingsDialogHost* host_;
};
