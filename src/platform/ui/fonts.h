#pragma once

#include <QFont>
#include <QString>

namespace platform::ui {

// The font a dialog table or a page asks for by its Windows face name. "宋体" becomes a CJK serif family
// and "MS Shell Dlg" a CJK sans family, both from fonts-noto-cjk, so that Chinese renders on a fresh
// machine; any other face is passed to fontconfig as it is.
QFont fontForFace(const QString& face, int pointSize);

// The application's default font (the "MS Shell Dlg" family at 9 points).
QFont applicationFont();

} // namespace platform::ui
