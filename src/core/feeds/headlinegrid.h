#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace kivo {

// The headline list: a one-column grid whose row 0 is the header, and beside
// it the list of links (lbLinks). After a refresh, grid row r (r >= 1) holds
// the title whose link is entry r - 1 of the links.
//
// As a Qt model it shows the grid rows 1.. as rows 0..; row 0 of the grid is
// the horizontal header.
class HeadlineGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { LinkRole = Qt::UserRole + 1 };

    explicit HeadlineGridModel(QObject *parent = nullptr);

    // The grid as the program sees it.
    int RowCount() const { return int(m_rows.size()); }
    QString cell(int row) const;
    int FixedRows() const { return m_fixedRows; }
    const QStringList &links() const { return m_links; }
    // The link of grid row r, or an empty string when there is none.
    QString linkForRow(int row) const;

    // Replaces the grid and the links in one go (one model reset).
    void setContent(const QStringList &rows, const QStringList &links, int fixedRows);
    // Replaces the grid rows and keeps the links as they are.
    void setRows(const QStringList &rows, int fixedRows);

    // Grid row r for a model index, and back.
    static int gridRow(const QModelIndex &index) { return index.isValid() ? index.row() + 1 : 0; }
    QModelIndex indexForGridRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    void fixedRowsChanged(int fixedRows);

private:
    QStringList m_rows{QString()};
    QStringList m_links;
    int m_fixedRows = 0;
};

} // namespace kivo
