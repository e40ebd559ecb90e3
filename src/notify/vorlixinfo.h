#pragma once

#include <QDialog>

// Who made the ticker, and where the news come from.
class TfrmVorlixInfo : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmVorlixInfo(QWidget *parent = nullptr);
};
