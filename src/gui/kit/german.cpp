/*
 * Makes German the default locale and installs Qt's German catalogues for the whole application.
 */
#include "german.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kivo::German {

bool install(QCoreApplication &app)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    // Dates in the grids keep the user's own format (QLocale::system()).
    QLocale::setDefault(german);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool qtLoaded = false;
    for (const char *catalogue : {"qt", "qtwebengine"}) {
        // The application owns an installed translator, which must outlive this function to be
        // used.
        auto *translator = new QTranslator(&app);
        if (translator->load(german, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            // Only the "qt" catalogue decides the result; a missing "qtwebengine" one is passed
            // over.
            qtLoaded = qtLoaded || qstrcmp(catalogue, "qt") == 0;
        } else {
            delete translator;
        }
    }
    return qtLoaded;
}

} // namespace kivo::German
