/*
 * Builds a dialog's closing button row in a QDialogButtonBox, appends it to the given layout and
 * returns pointers to both buttons.
 */
#include "dialogs/thread/OkCancelButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

OkCancelButtons addOkCancelButtons(QDialog* dialog, QBoxLayout* column, std::function<void()> onOk)
{
    OkCancelButtons b;
    auto* buttons = new QDialogButtonBox(dialog);
    b.ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    b.ok->setObjectName(QStringLiteral("ButOK"));
    b.ok->setDefault(true);
    b.cancel = buttons->addButton(QString::fromUtf8("キャンセル"), QDialogButtonBox::RejectRole);
    b.cancel->setObjectName(QStringLiteral("ButCancel"));
    // The box's own accepted signal stays unconnected, so OK closes the dialog only if onOk does.
    QObject::connect(b.ok, &QPushButton::clicked, dialog, std::move(onOk));
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    column->addWidget(buttons);
    return b;
}
