#pragma once

#include "kit/widgets.h"

#include <array>

class QLabel;

namespace kivo {

// The main window's toolbar: nine glyph buttons on a gradient. The info
// button keeps to the right edge with the setup button beside it. Where the
// designed places would make buttons cover each other, the buttons move
// closer, then grow narrower, and at last wrap onto a second row.
class MainToolbar : public GradientPanel
{
    Q_OBJECT
public:
    enum Button { Archive, Browse, Mail, Copy, Refresh, Search, HomePage, Setup, Info };
    static constexpr int ButtonCount = 9;
    static constexpr int Height = 36;

    explicit MainToolbar(QWidget *parent = nullptr);

    GlyphButton *button(Button which) const { return m_buttons[which]; }
    // The red "(Dev)" mark of development builds.
    void setDevMarkVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void arrange();

    std::array<GlyphButton *, ButtonCount> m_buttons{};
    QLabel *m_devMark = nullptr;
};

} // namespace kivo
