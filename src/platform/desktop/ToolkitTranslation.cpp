/*
 * Looks up Qt's qtbase catalogue for a fixed Japanese locale and installs it.
 */
#include "platform/desktop/ToolkitTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installToolkitTranslation(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Without this, the unused translator would stay a child of app until exit.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
