#pragma once

#include <QScrollArea>

namespace kivo {

// Holds the setup panel at its full height where the window has the room,
// and lets it scroll where it has not (a low window on a scaled desktop). It
// is shown and hidden with the panel.
class SetupScroller : public QScrollArea
{
public:
    SetupScroller(QWidget *panel, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static constexpr int LeastHeight = 120;
    QWidget *m_panel;
};

} // namespace kivo
