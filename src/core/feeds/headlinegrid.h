#pragma once

#include "feeds/newssource.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

#include <optional>

namespace kivo {

// The headline list: a one-column list of titles under a header, and beside
// it the list of links. Row i holds title i, whose link is links()[i]. The
// header is not a row; it is shown as the horizontal header. Beside each
// link the list keeps the source whose feed brought it: that, not the words
// in the link, gives the row its colour.
//
// The two lists need not be the same length: a refresh while offline empties
// the titles and keeps the links of the list before.
class HeadlineGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { LinkRole = Qt::UserRole + 1, SourceRole };

    explicit HeadlineGridModel(QObject *parent = nullptr);

    QString headerText() const { return m_header; }
    const QStringList &titles() const { return m_titles; }
    const QStringList &links() const { return m_links; }
    // The title and the link of a row, or an empty string when there is none.
    QString title(int row) const;
    QString link(int row) const;
    // The source whose feed brought the row's headline; none when unknown.
    std::optional<NewsSource> source(int row) const;
    // The header stays in place while the list scrolls.
    bool headerFixed() const { return m_headerFixed; }

    // Replaces header, titles and links in one go (one model reset); sources
    // runs beside the links.
    void setContent(const QString &header, const QStringList &titles, const QStringList &links, bool headerFixed,
                    const QList<NewsSource> &sources = {});
    // Shows only the header: the titles go, the links and their sources are kept as they are.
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
    QList<NewsSource> m_sources;
    bool m_headerFixed = false;
};

} // namespace kivo
