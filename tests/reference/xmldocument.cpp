#include "xmldocument.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace kivo {

QString XmlNode::Text() const
{
    if (m_node.isElement())
        return m_node.toElement().text();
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
    if (index < 0 || index >= m_list.length())
        return XmlNode();
    return XmlNode(m_list.item(index));
}

namespace {
// Feeds nest a handful of levels. QDom handles the tree recursively and some of
// its work grows with the square of the depth, so deeper documents are refused.
constexpr int MaxElementDepth = 256;

enum class Precheck { Readable, OwnEntities, TooDeep };

// One pass of the stream reader before QDom: entities declared in a DTD and the
// nesting depth. Errors are left to QDom, which reports them with a position.
Precheck precheck(const QByteArray &bytes)
{
    QXmlStreamReader reader(bytes);
    // As QDom reads it: an undeclared prefix is no error and must not end the check.
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return Precheck::OwnEntities;
            break;
        case QXmlStreamReader::StartElement:
            if (++depth > MaxElementDepth)
                return Precheck::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            return Precheck::Readable;
        default:
            break;
        }
    }
    return Precheck::Readable;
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
    switch (precheck(bytes)) {
    case Precheck::OwnEntities:
        m_error = QStringLiteral("Dokument mit eigenen Entity-Deklarationen wird nicht gelesen");
        return false;
    case Precheck::TooDeep:
        m_error = QStringLiteral("Dokument ist zu tief verschachtelt (mehr als %1 Ebenen)").arg(MaxElementDepth);
        return false;
    case Precheck::Readable:
        break;
    }
    QString message;
    int line = 0;
    int column = 0;
    if (!m_doc.setContent(bytes, false, &message, &line, &column)) {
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
