#pragma once

#include "feeds/newssource.h"

#include <QString>
#include <QUrl>

namespace kivo {

class IniDocument;

// The addresses the ticker talks to. They live in section HOSTS of setup.ini
// beside the user's settings; the program reads them and never rewrites them.
// A host may carry a port ("127.0.0.1:8080") and may name its scheme
// ("https://www.heise.de"); without one, http is used.
struct FeedEndpoints
{
    static inline const QString Section = QStringLiteral("HOSTS");

    QString HeiseHost = QStringLiteral("www.heise.de");
    QString GolemHost = QStringLiteral("www.golem.de");
    QString PcweltHost = QStringLiteral("www.pcwelt.de");
    QString CbaseHost = QStringLiteral("www.computerbase.de");
    QString ProductHomePage = QStringLiteral("http://www.kivoedv.de/KivoVorlix");

    static FeedEndpoints fromIni(const IniDocument &ini);

    QString host(FeedHost which) const;
    QUrl feedUrl(NewsSource source) const;
};

} // namespace kivo
