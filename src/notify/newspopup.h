#pragma once

#include <QWidget>

// The small window that announces new headlines near the screen's corner.
class TfrmNewsPopUp : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmNewsPopUp(QWidget *parent = nullptr);
};
