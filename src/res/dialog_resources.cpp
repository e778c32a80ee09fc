#include "res/dialog_resources.h"

#include <array>
#include <cstdlib>

#include "res/app_strings.h"
#include "res/resource_ids.h"

namespace res {
namespace {

using platform::ui::ControlKind;
using platform::ui::ControlTemplate;
using platform::ui::DialogKind;
using platform::ui::DialogTemplate;
using namespace platform::ui; // Style and DialogStyle names

constexpr const char16_t* kSongTi = u"宋体";
constexpr const char16_t* kShellDlg = u"MS Shell Dlg";

// About box
constexpr std::array kAbout{
    ControlTemplate{IDC_STATIC, ControlKind::StaticIcon, u"", 11, 17, 21, 21, None},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, u"Tolvane 1.0 版", 40, 10, 119, 8, NoPrefix | Group},
    ControlTemplate{IDOK, ControlKind::PushButton, u"确定", 178, 7, 50, 16, DefaultButton | Group | TabStop},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, kWebAddress, 40, 40, 119, 8, Group},
    // The copyright line comes last so that the four controls above keep their order; it takes the free
    // row between the version and the address, wide enough for its text under the OK button.
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, kCopyright, 40, 25, 188, 8, NoPrefix | Group},
};

// Main dialog
constexpr std::array kMain{
    ControlTemplate{IDC_URL, ControlKind::Edit, u"", 15, 47, 310, 15, Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_GET, ControlKind::PushButton, u"获取(&G)", 332, 47, 36, 15, TabStop},
    ControlTemplate{IDC_TAB, ControlKind::TabControl, u"", 7, 99, 405, 200, None},
    ControlTemplate{IDC_PASTE, ControlKind::PushButton, u"粘贴(&P)", 15, 28, 36, 16, TabStop},
    ControlTemplate{IDC_CLEAR_URL, ControlKind::PushButton, u"清除(&C)", 59, 28, 36, 16, TabStop},
    ControlTemplate{IDC_URL_GROUP, ControlKind::GroupBox, u"URL", 7, 19, 405, 75, None},
    ControlTemplate{IDC_STOP, ControlKind::PushButton, u"停止(&S)", 372, 47, 36, 15, TabStop},
    ControlTemplate{IDC_PROGRESS, ControlKind::ProgressBar, u"", 15, 68, 310, 8, None},
    // Under the Get and Stop buttons, beside the bar: a word for a fetch that ended early. Below the bar,
    // in the group, the status line of the last exchange.
    ControlTemplate{IDC_PROGRESS_STATE, ControlKind::StaticText, u"", 332, 67, 76, 10, NoPrefix},
    ControlTemplate{IDC_FETCH_STATUS, ControlKind::StaticText, u"", 15, 80, 393, 10, NoPrefix},
    ControlTemplate{IDC_TOPMOST, ControlKind::CheckBox, u"窗口置顶", 32, 7, 52, 14, TabStop},
    ControlTemplate{IDC_FLOATING, ControlKind::CheckBox, u"悬浮窗口", 85, 7, 52, 14, TabStop},
    ControlTemplate{IDC_FLOAT_FRAME, ControlKind::StaticFrame, u"", 0, 0, 23, 21,
                    Hidden | Sunken | ClientEdge},
};

// Header page
constexpr std::array kHead{
    ControlTemplate{IDC_PAGE_CLEAR, ControlKind::PushButton, u"清空(&L)", 7, 7, 51, 15, TabStop},
    ControlTemplate{IDC_HEAD_TEXT, ControlKind::RichEdit, u"", 7, 24, 324, 130,
                    VScroll | HScroll | TabStop | MultiLine | WantReturn | ClientEdge},
    ControlTemplate{IDC_PAGE_COPY, ControlKind::PushButton, u"复制(&C)", 69, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_SAVEAS, ControlKind::PushButton, u"另存为(&S)", 131, 7, 51, 15, TabStop},
};

// Body page. The count edit lies over the 21 spaces of the label "匹配项目：...个".
constexpr std::array kBody{
    ControlTemplate{IDC_BODY_ENGINE, ControlKind::ComboBox, u"", 53, 4, 49, 49,
                    DropDownList | VScroll | TabStop},
    ControlTemplate{IDC_BODY_PATTERN, ControlKind::Edit, u"", 53, 18, 190, 13,
                    Border | TabStop | AutoHScroll | WantReturn},
    ControlTemplate{IDC_BODY_SEARCH, ControlKind::PushButton, u"搜索(&S)", 249, 18, 38, 14, TabStop},
    ControlTemplate{IDC_BODY_EXTRACT, ControlKind::PushButton, u"提取(&P)", 293, 18, 38, 14, TabStop},
    ControlTemplate{IDC_BODY_CLEAR, ControlKind::PushButton, u"清空(&L)", 7, 35, 43, 13, TabStop},
    ControlTemplate{IDC_BODY_COPY, ControlKind::PushButton, u"复制(&C)", 57, 35, 38, 13, TabStop},
    ControlTemplate{IDC_BODY_SAVEAS, ControlKind::PushButton, u"另存为(&A)", 102, 35, 38, 13, TabStop},
    ControlTemplate{IDC_BODY_CHARSET_LABEL, ControlKind::StaticText, u"编码：", 249, 37, 24, 8, Group},
    ControlTemplate{IDC_BODY_CHARSET, ControlKind::ComboBox, u"", 275, 34, 56, 120,
                    DropDownList | VScroll | TabStop},
    ControlTemplate{IDC_BODY_TEXT, ControlKind::RichEdit, u"", 7, 49, 324, 113,
                    VScroll | HScroll | TabStop | MultiLine | AutoHScroll | NoHideSel | WantReturn |
                        ClientEdge},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, u"正则表达式：", 7, 7, 42, 8, Group},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, u"匹配项目：                     个", 119, 7, 90, 8,
                    Group},
    ControlTemplate{IDC_BODY_COUNT, ControlKind::Edit, u"", 154, 5, 44, 12,
                    Border | TabStop | AutoHScroll | ReadOnly | NumberOnly},
    ControlTemplate{IDC_BODY_COMMON, ControlKind::PushButton, u"常用正则表达式", 249, 3, 82, 13, TabStop},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, u"搜索内容：", 13, 20, 35, 8, Group},
};

// Extracted content page
constexpr std::array kSource{
    ControlTemplate{IDC_PAGE_CLEAR, ControlKind::PushButton, u"清空(&L)", 7, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_COPY, ControlKind::PushButton, u"复制(&C)", 69, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_SAVEAS, ControlKind::PushButton, u"另存为(&S)", 131, 7, 51, 15, TabStop},
    ControlTemplate{IDC_SOURCE_DOWNLOAD, ControlKind::PushButton, u"迅雷下载(&T)", 193, 7, 51, 15, TabStop},
    ControlTemplate{IDC_SOURCE_TEXT, ControlKind::RichEdit, u"", 7, 26, 324, 124,
                    VScroll | HScroll | TabStop | MultiLine | AutoVScroll | AutoHScroll | WantReturn |
                        ClientEdge},
};

// Common patterns dialog
constexpr std::array kRegExpress{
    ControlTemplate{IDOK, ControlKind::PushButton, u"确定", 248, 149, 50, 14, DefaultButton | TabStop},
    ControlTemplate{IDCANCEL, ControlKind::PushButton, u"取消", 181, 149, 50, 14, TabStop},
    ControlTemplate{IDC_REGEX_LIST, ControlKind::ListView, u"", 7, 7, 291, 131,
                    SingleSelection | Border | TabStop},
};

const DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, DialogKind::Popup, u"关于 Tolvane", 235, 91, kSongTi, 9, DlgSysMenu | DlgModalFrame,
     kAbout},
    {IDD_TOLVANE_DIALOG, DialogKind::Popup, u"Tolvane", 419, 306, kSongTi, 9,
     DlgVisible | DlgSysMenu | DlgResizable | DlgMinimizeBox | DlgMaximizeBox, kMain},
    {IDD_HTML_HEAD, DialogKind::Child, u"", 338, 161, kShellDlg, 9, DlgNone, kHead},
    {IDD_HTML_BODY, DialogKind::Child, u"", 338, 169, kShellDlg, 9, DlgNone, kBody},
    {IDD_SOURCE_LIST, DialogKind::Child, u"", 338, 157, kShellDlg, 9, DlgNone, kSource},
    {IDD_REG_EXPRESS, DialogKind::Popup, u"常用的正则表达式", 305, 170, kSongTi, 9, DlgSysMenu | DlgResizable,
     kRegExpress},
};

} // namespace

const DialogTemplate& dialogTemplate(int id)
{
    for (const DialogTemplate& d : kDialogs) {
        if (d.id == id)
            return d;
    }
    std::abort();
}

} // namespace res
