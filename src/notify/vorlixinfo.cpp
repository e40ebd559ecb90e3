/*
 * Sets up the modal 337x223 info window, kept on top of others.
 */
#include "vorlixinfo.h"

TfrmVorlixInfo::TfrmVorlixInfo(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmVorlixInfo"));
    setWindowTitle(QStringLiteral("KivoVorlix - Info-"));
    setModal(true);
    resize(337, 223);
}
