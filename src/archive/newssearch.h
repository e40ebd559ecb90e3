#pragma once

#include <QWidget>

// Finds headlines by words in the current list and in the archive.
class TfrmNewsSearch : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmNewsSearch(QWidget *parent = nullptr);
};
