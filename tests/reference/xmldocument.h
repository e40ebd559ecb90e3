#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace kivo {

class XmlNodeList;

// One node of a loaded document: its text and its children.
class XmlNode
{
public:
    XmlNode() = default;
    explicit XmlNode(const QDomNode &node)
        : m_node(node)
    {
    }

    bool isNull() const { return m_node.isNull(); }
    // The text of the node and all its descendants, joined with nothing between.
    QString Text() const;
    XmlNodeList ChildNodes() const;

private:
    QDomNode m_node;
};

class XmlNodeList
{
public:
    XmlNodeList() = default;
    explicit XmlNodeList(const QDomNodeList &list)
        : m_list(list)
    {
    }

    int Length() const { return m_list.length(); }
    // A null node for an index outside the list.
    XmlNode Item(int index) const;

private:
    QDomNodeList m_list;
};

// The feed document: parsed from bytes that were fetched elsewhere. Entities
// declared in a DTD are never expanded (such a document is refused) and
// external entities are never resolved. A document nested deeper than 256
// elements is refused as well.
class XmlDocument
{
public:
    // Parses the bytes; on failure the document stays empty and errorText()
    // says why (German).
    bool loadXml(const QByteArray &bytes);
    bool isEmpty() const { return m_doc.documentElement().isNull(); }
    QString errorText() const { return m_error; }

    // The root element; a null node when the document is empty.
    XmlNode DocumentElement() const;
    // The root element's qualified name and one of its attributes.
    QString rootName() const { return m_doc.documentElement().tagName(); }
    QString rootAttribute(const QString &name) const { return m_doc.documentElement().attribute(name); }
    // All elements of that (qualified) name, in document order.
    XmlNodeList getElementsByTagName(const QString &tagName) const;

private:
    QDomDocument m_doc;
    QString m_error;
};

} // namespace kivo
