/*
 * Reads three link settings over their built-in defaults and turns each into a QUrl when asked.
 */
#include "datainfolinks.h"

#include "platform/inifile.h"

namespace kivo {

DataInfoLinks DataInfoLinks::fromIni(const IniDocument &ini)
{
    DataInfoLinks links;
    const auto pick = [&ini](const QString &key, QString *target) {
        const QString value = ini.readString(Section, key, QString()).trimmed();
        if (!value.isEmpty())
            *target = value;
    };
    pick(QStringLiteral("ProductPage"), &links.productPage);
    pick(QStringLiteral("Download"), &links.download);
    pick(QStringLiteral("SupportMail"), &links.supportMail);
    return links;
}

QUrl DataInfoLinks::productPageUrl() const
{
    // Trimmed again here because productPage is a public field and can be set without going
    // through fromIni().
    return QUrl(productPage.trimmed());
}

QUrl DataInfoLinks::downloadUrl() const
{
    return QUrl(download.trimmed());
}

QUrl DataInfoLinks::mailUrl() const
{
    QString address = supportMail.trimmed();
    // The prefix goes in any letter case, as the scheme is set separately below; kept, it would
    // end up in the path as well.
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address = address.mid(7);
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    // The blank goes out as %20, which every mail program decodes.
    url.setQuery(QStringLiteral("subject=KivoVorlix Datenbankproblem&body="));
    return url;
}

} // namespace kivo
