#pragma once

#include <QFont>
#include <QRect>

namespace platform::ui {

// Dialog units of one dialog font: a horizontal unit is a quarter of the font's average character width,
// a vertical unit an eighth of its height, so a dialog keeps its proportions whatever font it gets.
class DialogUnits
{
public:
    DialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}
    static DialogUnits forFont(const QFont& font);

    int baseX() const { return m_baseX; }
    int baseY() const { return m_baseY; }
    // Rounded to the nearest pixel.
    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QRect toPixels(int x, int y, int width, int height) const;

private:
    int m_baseX;
    int m_baseY;
};

} // namespace platform::ui
