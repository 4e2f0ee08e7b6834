#pragma once
// The OK and Cancel row that closes a thread dialog's column: OK is the
// default button and runs the dialog's own OK step, Cancel rejects.
#include <functional>

class QBoxLayout;
class QDialog;
class QPushButton;

struct OkCancelButtons {
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

OkCancelButtons addOkCancelButtons(QDialog* dialog, QBoxLayout* column, std::function<void()> onOk);
