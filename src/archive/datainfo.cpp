/*
 * Sets up an empty modal tool dialog whose caller supplies the title.
 */
#include "datainfo.h"

TfrmDataInfo::TfrmDataInfo(const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmDataInfo"));
    setWindowTitle(caption);
    setModal(true);
    resize(492, 259);
}
