#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineView>

namespace kivo {

// The embedded browser. Navigate takes what the program holds: a link
// without a scheme (taken as http), a full address, or a local file path.
class BrowserView : public QWebEngineView
{
    Q_OBJECT
public:
    explicit BrowserView(QWidget *parent = nullptr);

    void Navigate(const QString &address);
    static QUrl urlFor(const QString &address);
};

} // namespace kivo
