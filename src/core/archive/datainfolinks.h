#pragma once

#include <QString>
#include <QUrl>

namespace kivo {

class IniDocument;

// Where the driver notice sends the user, in section DATAINFO of
// data/setup.ini (the program reads it, never writes it). Empty or missing
// values keep the defaults.
struct DataInfoLinks
{
    static inline const QString Section = QStringLiteral("DATAINFO");

    QString productPage = QStringLiteral("http://www.zstyle.de/eng/iboledb_prod.htm"); // key ProductPage
    QString download = QStringLiteral("http://www.firebird-datenbank.de/LinkedDocuments/IbOleDb.zip"); // key Download
    QString supportMail = QStringLiteral("support@kivoedv.de"); // key SupportMail

    static DataInfoLinks fromIni(const IniDocument &ini);

    QUrl productPageUrl() const;
    QUrl downloadUrl() const;
    // mailto:<supportMail>?subject=KivoVorlix Datenbankproblem&body=
    QUrl mailUrl() const;
};

} // namespace kivo
