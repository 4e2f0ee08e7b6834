#pragma once
// A help page in a window of its own, for help asked for from a dialog
// (modal or not): a tab of the main window would stand behind the dialog,
// unreadable until it closes. The window belongs to the dialog (so the dialog's modality
// does not block it), is not modal itself and goes with the dialog.
#include <QDialog>
#include <QUrl>
#include <string>

class QTextBrowser;

class HelpWindow : public QDialog {
public:
    explicit HelpWindow(QWidget* owner);

    // Shows a topic ("page.html" or "page.html#anchor"); an unknown one
    // shows the contents page.
    void showTopic(const std::string& topic);
    std::string topic() const { return topic_; }

    QTextBrowser* Text = nullptr;

    // The help window of owner, made on first use and raised; owner must be
    // a window (the modal dialog that asked).
    static HelpWindow* showFor(QWidget* owner, const std::string& topic);

private:
    void linkClicked(const QUrl& url);
    std::string topic_;
};
