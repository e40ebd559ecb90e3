/*
 * Sets up an empty top-level window that stays on top, with a fixed starting place.
 */
#include "newssearch.h"

TfrmNewsSearch::TfrmNewsSearch(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmNewsSearch"));
    resize(510, 91);
    move(242, 204);
}
