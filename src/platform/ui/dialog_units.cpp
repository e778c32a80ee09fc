#include "platform/ui/dialog_units.h"

#include <QFontMetrics>

namespace platform::ui {
namespace {

// Round-to-nearest of value * numerator / denominator, also for negative values.
int scaleRounded(int value, int numerator, int denominator)
{
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

} // namespace

DialogUnits DialogUnits::forFont(const QFont& font)
{
    // The average width is measured over the 52 Latin letters and rounded to whole pixels, the
    // measure dialog layouts have always used; the CJK glyphs would double it.
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return DialogUnits((letters / 26 + 1) / 2, metrics.height());
}

int DialogUnits::toPixelsX(int units) const
{
    return scaleRounded(units, m_baseX, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scaleRounded(units, m_baseY, 8);
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

} // namespace platform::ui
