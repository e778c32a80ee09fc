#pragma once

#include <QtGlobal>

// Texts that belong to the application rather than to one dialog. The Chinese ones are source texts,
// shown through QCoreApplication::translate in the context their QT_TRANSLATE_NOOP names.
namespace res {

// The title of every message box and the name the program goes by.
inline constexpr const char* kAppTitle = "Tolvane";
// String 101: the About entry of the main dialog's menu.
inline constexpr const char* IDS_ABOUTBOX_TEXT = QT_TRANSLATE_NOOP("CTolvaneDlg", "关于 Tolvane(&A)...");
inline constexpr const char* kCopyright = "Copyright (C) 2026 The Tolvane developers";
inline constexpr const char* kWebAddress = "https://tolvane.example.org";
// The only start-up failure the user is told about: the platform layer could not start.
inline constexpr const char* kPlatformInitFailed = QT_TRANSLATE_NOOP("CTolvaneApp", "OLE 初始化 失败！");

} // namespace res
