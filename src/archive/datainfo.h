#pragma once

#include <QDialog>

// The notice shown when the archive cannot be opened.
class TfrmDataInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDataInfo(const QString &caption, QWidget *parent = nullptr);
};
