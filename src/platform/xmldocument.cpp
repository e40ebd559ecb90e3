/*
 * Parses XML bytes into a DOM document and hands out wrappers for its nodes and node lists.
 * loadXml comes first: it drops the previous document and error, turns down blank input and
 * documents with entity declarations of their own, then parses. On failure it returns false and
 * leaves a German message in m_error.
 */
#include "xmldocument.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace kivo {

QString XmlNode::Text() const
{
    if (m_node.isElement())
        return m_node.toElement().text();
    // A document node has no value of its own, so its root element's text is taken.
    if (m_node.isDocument())
        return m_node.toDocument().documentElement().text();
    return m_node.nodeValue();
}

XmlNodeList XmlNode::ChildNodes() const
{
    return XmlNodeList(m_node.childNodes());
}

XmlNode XmlNodeList::Item(int index) const
{
    // An index out of range gives a default-constructed node.
    if (index < 0 || index >= m_list.length())
        return XmlNode();
    return XmlNode(m_list.item(index));
}

namespace {
// True when the document declares entities of its own in a DTD. Stops at the
// root element, so the check costs next to nothing.
bool declaresEntities(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return !reader.entityDeclarations().isEmpty();
        case QXmlStreamReader::StartElement:
        // Malformed input passes here; setContent reports it afterwards with line and column.
        case QXmlStreamReader::Invalid:
            return false;
        default:
            break;
        }
    }
    return false;
}
} // namespace

bool XmlDocument::loadXml(const QByteArray &bytes)
{
    m_doc.clear();
    m_error.clear();
    if (bytes.trimmed().isEmpty()) {
        m_error = QStringLiteral("Leeres Dokument");
        return false;
    }
    // Has to come before setContent, which expands entities: a few nested ones can grow into a
    // huge text.
    if (declaresEntities(bytes)) {
        m_error = QStringLiteral("Dokument mit eigenen Entity-Deklarationen wird nicht gelesen");
        return false;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!m_doc.setContent(bytes, false, &message, &line, &column)) {
        // A failed parse leaves no partial tree behind.
        m_doc.clear();
        m_error = QStringLiteral("Ungültiges XML in Zeile %1, Spalte %2: %3").arg(line).arg(column).arg(message);
        return false;
    }
    if (m_doc.documentElement().isNull()) {
        m_error = QStringLiteral("Dokument ohne Wurzelelement");
        return false;
    }
    return true;
}

XmlNode XmlDocument::DocumentElement() const
{
    return XmlNode(m_doc.documentElement());
}

XmlNodeList XmlDocument::getElementsByTagName(const QString &tagName) const
{
    return XmlNodeList(m_doc.elementsByTagName(tagName));
}

} // namespace kivo
