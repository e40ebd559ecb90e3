/*
 * Sets up a 177x33 tool window that shows without taking the focus.
 */
#include "newspopup.h"

TfrmNewsPopUp::TfrmNewsPopUp(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmNewsPopUp"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(177, 33);
}
