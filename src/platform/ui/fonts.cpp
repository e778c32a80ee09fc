/*
 * Maps two Windows face names to lists of substitute families and passes any other face through as
 * the only family.
 */
#include "platform/ui/fonts.h"

#include <QStringList>

namespace platform::ui {

QFont fontForFace(const QString& face, int pointSize)
{
    QStringList families;
    if (face == u"宋体") {
        families = {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Serif CJK"),
                    QStringLiteral("serif")};
    } else if (face == u"MS Shell Dlg") {
        families = {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK"),
                    QStringLiteral("sans-serif")};
    } else {
        families = {face};
    }
    QFont font;
    // The order is the preference: the generic family comes last, for a system without the Noto
    // ones.
    font.setFamilies(families);
    font.setPointSize(pointSize);
    return font;
}

QFont applicationFont()
{
    return fontForFace(QStringLiteral("MS Shell Dlg"), 9);
}

} // namespace platform::ui
