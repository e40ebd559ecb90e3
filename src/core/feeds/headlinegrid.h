#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace kivo {

// The headline list: a one-column list of titles under a header, and beside
// it the list of links. Row i holds title i, whose link is links()[i]. The
// header is not a row; it is shown as the horizontal header.
//
// The two lists need not be the same length: a refresh while offline empties
// the titles and keeps the links of the list before.
class HeadlineGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { LinkRole = Qt::UserRole + 1 };

    explicit HeadlineGridModel(QObject *parent = nullptr);

    QString headerText() const { return m_header; }
    const QStringList &titles() const { return m_titles; }
    const QStringList &links() const { return m_links; }
    // The title and the link of a row, or an empty string when there is none.
    QString title(int row) const;
    QString link(int row) const;
    // The header stays in place while the list scrolls.
    bool headerFixed() const { return m_headerFixed; }

    // Replaces header, titles and links in one go (one model reset).
    void setContent(const QString &header, const QStringList &titles, const QStringList &links, bool headerFixed);
    // Shows only the header: the titles go, the links are kept as they are.
    void setHeader(const QString &header, bool headerFixed);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void headerFixedChanged(bool headerFixed);

private:
    QString m_header;
    QStringList m_titles;
    QStringList m_links;
    bool m_headerFixed = false;
};

} // namespace kivo
