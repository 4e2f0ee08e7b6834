// The toolkit's own button texts follow the program's language.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include "platform/desktop/ToolkitTranslation.h"

TEST(ToolkitTranslation, StandardButtonsSpeakJapanese)
{
    if (!installToolkitTranslation(*QCoreApplication::instance()))
        GTEST_SKIP() << "the toolkit's Japanese catalogue is not installed here";
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    const QString text = box.button(QDialogButtonBox::Cancel)->text();
    EXPECT_EQ(text, QStringLiteral("キャンセル")) << text.toStdString();
    // The other tests of this program keep the untranslated toolkit.
    for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
}
