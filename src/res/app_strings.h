#pragma once

// Texts that belong to the application rather than to one dialog.
namespace res {

// The title of every message box and the name the program goes by.
inline constexpr const char16_t* kAppTitle = u"Tolvane";
// String 101: the About entry of the main dialog's menu.
inline constexpr const char16_t* IDS_ABOUTBOX_TEXT = u"关于 Tolvane(&A)...";
inline constexpr const char16_t* kCopyright = u"Copyright (C) 2026 The Tolvane developers";
inline constexpr const char16_t* kWebAddress = u"https://tolvane.example.org";
// The organisation under which the application's settings would be kept; it keeps none.
inline constexpr const char16_t* kRegistryKey = u"应用程序向导生成的本地应用程序";
// The only start-up failure the user is told about: the platform layer could not start.
inline constexpr const char16_t* kPlatformInitFailed = u"OLE 初始化 失败！";

} // namespace res
