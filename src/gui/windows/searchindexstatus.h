#pragma once

#include <QLabel>

namespace kivo {

class ArchiveStore;

// The status bar's second line while an older archive gets its search
// index: how far the build is, or that it stopped short; hidden otherwise.
class SearchIndexStatus : public QLabel
{
    Q_OBJECT
public:
    SearchIndexStatus(ArchiveStore &archive, QWidget *parent = nullptr);

private:
    void showProgress(int percent);
    void showFinished(bool complete, const QString &errorText);
};

} // namespace kivo
