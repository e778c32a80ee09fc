/*
 * Holds the layouts of eight dialogs and pages as constant tables and hands one out by its numeric
 * id. An array per dialog lists its controls with id, kind, text, left, top, width, height and
 * styles. A row of kDialogs joins that array to the dialog's own id, title, size, font and window
 * styles, and dialogTemplate searches those rows. A control id is meaningful only together with
 * its dialog: IDC_PAGE_CLEAR stands in both kHead and kSource, and IDC_STATIC repeats within one
 * array. QT_TRANSLATE_NOOP only marks a text, so the tables keep the source language and
 * translation happens when a text is shown.
 */
#include "res/dialog_resources.h"

#include <array>
#include <cstdlib>

#include <QtGlobal>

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
// The face of the three Child rows. On Windows this is a logical name that the system maps to a
// real typeface, not a typeface itself. The width of a space matters in kBody, where the match
// count edit lies over the gap inside a label: the label runs from 119 to 209 and the edit from
// 154 to 198, so the words before the gap have 35 units and the character after it has the last
// 11. A face with other proportions, or a changed number of spaces, moves that character under the
// edit or out of the label.
constexpr const char16_t* kShellDlg = u"MS Shell Dlg";

// About box
constexpr std::array kAbout{
    ControlTemplate{IDC_STATIC, ControlKind::StaticIcon, "", 11, 17, 21, 21, None},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("CAboutDlg", "Tolvane 1.0 版"), 40,
                    10, 119, 8, NoPrefix | Group},
    ControlTemplate{IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("CAboutDlg", "确定"), 178, 7, 50, 16,
                    DefaultButton | Group | TabStop},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, kWebAddress, 40, 40, 119, 8, Group},
    // The copyright line comes last so that the four controls above keep their order; it takes the free
    // row between the version and the address, wide enough for its text under the OK button.
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, kCopyright, 40, 25, 188, 8, NoPrefix | Group},
};

// Main dialog
constexpr std::array kMain{
    // The URL box, with the URLs fetched last under it.
    ControlTemplate{IDC_URL, ControlKind::ComboBox, "", 15, 47, 310, 150, VScroll | TabStop},
    ControlTemplate{IDC_GET, ControlKind::PushButton, QT_TRANSLATE_NOOP("CTolvaneDlg", "获取(&G)"), 332, 47,
                    36, 15, TabStop},
    ControlTemplate{IDC_TAB, ControlKind::TabControl, "", 7, 99, 405, 200, TabStop},
    ControlTemplate{IDC_PASTE, ControlKind::PushButton, QT_TRANSLATE_NOOP("CTolvaneDlg", "粘贴(&P)"), 15, 28,
                    36, 16, TabStop},
    ControlTemplate{IDC_CLEAR_URL, ControlKind::PushButton, QT_TRANSLATE_NOOP("CTolvaneDlg", "清除(&C)"), 59,
                    28, 36, 16, TabStop},
    ControlTemplate{IDC_URL_GROUP, ControlKind::GroupBox, "URL", 7, 19, 405, 75, None},
    ControlTemplate{IDC_STOP, ControlKind::PushButton, QT_TRANSLATE_NOOP("CTolvaneDlg", "停止(&S)"), 372, 47,
                    36, 15, TabStop},
    ControlTemplate{IDC_PROGRESS, ControlKind::ProgressBar, "", 15, 68, 310, 8, None},
    // Under the Get and Stop buttons, beside the bar: a word for a fetch that ended early. Below the bar,
    // in the group, the status line of the last exchange.
    ControlTemplate{IDC_PROGRESS_STATE, ControlKind::StaticText, "", 332, 67, 76, 10, NoPrefix},
    ControlTemplate{IDC_FETCH_STATUS, ControlKind::StaticText, "", 15, 80, 393, 10, NoPrefix},
    ControlTemplate{IDC_TOPMOST, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CTolvaneDlg", "窗口置顶"), 32, 7,
                    52, 14, TabStop},
    ControlTemplate{IDC_FLOATING, ControlKind::CheckBox, QT_TRANSLATE_NOOP("CTolvaneDlg", "悬浮窗口"), 85, 7,
                    52, 14, TabStop},
    ControlTemplate{IDC_FLOAT_FRAME, ControlKind::StaticFrame, "", 0, 0, 23, 21,
                    Hidden | Sunken | ClientEdge},
    // At the right end of the Paste and Clear row: what every request of a fetch says.
    ControlTemplate{IDC_REQUEST_SETTINGS, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CTolvaneDlg", "请求设置(&R)…"), 344, 28, 64, 16, TabStop},
};

// Header page
constexpr std::array kHead{
    ControlTemplate{IDC_PAGE_CLEAR, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabHtmlHead", "清空(&L)"),
                    7, 7, 51, 15, TabStop},
    ControlTemplate{IDC_HEAD_TEXT, ControlKind::TextEdit, "", 7, 24, 324, 130,
                    VScroll | HScroll | TabStop | MultiLine | WantReturn | ClientEdge},
    ControlTemplate{IDC_PAGE_COPY, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabHtmlHead", "复制(&C)"),
                    69, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_SAVEAS, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabHtmlHead", "另存为(&S)"), 131, 7, 51, 15, TabStop},
};

// Body page. The count edit lies over the 21 spaces of the label "匹配项目：...个".
constexpr std::array kBody{
    ControlTemplate{IDC_BODY_ENGINE, ControlKind::ComboBox, "", 53, 4, 49, 49,
                    DropDownList | VScroll | TabStop},
    ControlTemplate{IDC_BODY_PATTERN, ControlKind::Edit, "", 53, 18, 190, 13,
                    Border | TabStop | AutoHScroll | WantReturn},
    ControlTemplate{IDC_BODY_SEARCH, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabHtmlBody", "搜索(&S)"),
                    249, 18, 38, 14, TabStop},
    ControlTemplate{IDC_BODY_EXTRACT, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabHtmlBody", "提取(&P)"), 293, 18, 38, 14, TabStop},
    ControlTemplate{IDC_BODY_CLEAR, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabHtmlBody", "清空(&L)"),
                    7, 35, 43, 13, TabStop},
    ControlTemplate{IDC_BODY_COPY, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabHtmlBody", "复制(&C)"),
                    57, 35, 38, 13, TabStop},
    ControlTemplate{IDC_BODY_SAVEAS, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabHtmlBody", "另存为(&A)"), 102, 35, 38, 13, TabStop},
    ControlTemplate{IDC_BODY_CHARSET_LABEL, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CUITabHtmlBody", "编码："), 237, 37, 36, 8, Group},
    ControlTemplate{IDC_BODY_CHARSET, ControlKind::ComboBox, "", 275, 34, 56, 120,
                    DropDownList | VScroll | TabStop},
    ControlTemplate{IDC_BODY_TEXT, ControlKind::TextEdit, "", 7, 49, 324, 113,
                    VScroll | HScroll | TabStop | MultiLine | AutoHScroll | NoHideSel | WantReturn |
                        ClientEdge},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("CUITabHtmlBody", "正则表达式："),
                    7, 7, 42, 8, Group},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CUITabHtmlBody", "匹配项目：                     个"), 119, 7, 90, 8,
                    Group},
    ControlTemplate{IDC_BODY_COUNT, ControlKind::Edit, "", 154, 5, 44, 12,
                    Border | TabStop | AutoHScroll | ReadOnly | NumberOnly},
    ControlTemplate{IDC_BODY_COMMON, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabHtmlBody", "常用正则表达式"), 249, 3, 82, 13, TabStop},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("CUITabHtmlBody", "搜索内容："),
                    13, 20, 35, 8, Group},
    // Between Save As and the charset choice, as far from each as Copy is from Save As. The page builds
    // the row's own parts; Tab reaches its Stop between Save As and the charset choice.
    ControlTemplate{IDC_BODY_SEARCH_ROW, ControlKind::StaticText, "", 147, 35, 88, 13, None},
};

// Extracted content page
constexpr std::array kSource{
    ControlTemplate{IDC_PAGE_CLEAR, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabSourceList", "清空(&L)"), 7, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_COPY, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUITabSourceList", "复制(&C)"),
                    69, 7, 51, 15, TabStop},
    ControlTemplate{IDC_PAGE_SAVEAS, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabSourceList", "另存为(&S)"), 131, 7, 51, 15, TabStop},
    ControlTemplate{IDC_SOURCE_DOWNLOAD, ControlKind::PushButton,
                    QT_TRANSLATE_NOOP("CUITabSourceList", "迅雷下载(&T)"), 193, 7, 51, 15, TabStop},
    ControlTemplate{IDC_SOURCE_TEXT, ControlKind::TextEdit, "", 7, 45, 324, 105,
                    VScroll | HScroll | TabStop | MultiLine | AutoVScroll | AutoHScroll | WantReturn |
                        ClientEdge},
    // Under the buttons, two lines high: how many items the download button hands over, then what the
    // last hand-off did.
    ControlTemplate{IDC_SOURCE_HANDOFF, ControlKind::StaticText, "", 7, 25, 324, 18, NoPrefix},
};

// Common patterns dialog
constexpr std::array kRegExpress{
    ControlTemplate{IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUIRegExpress", "确定"), 248, 149, 50,
                    14, DefaultButton | TabStop},
    ControlTemplate{IDCANCEL, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUIRegExpress", "取消"), 181, 149,
                    50, 14, TabStop},
    ControlTemplate{IDC_REGEX_LIST, ControlKind::ListView, "", 7, 7, 291, 131,
                    SingleSelection | Border | TabStop},
    // The user's own patterns: added, edited and removed here, kept between runs.
    ControlTemplate{IDC_REGEX_ADD, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUIRegExpress", "添加(&A)…"),
                    7, 149, 44, 14, TabStop},
    ControlTemplate{IDC_REGEX_EDIT, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUIRegExpress", "编辑(&E)…"),
                    55, 149, 44, 14, TabStop},
    ControlTemplate{IDC_REGEX_REMOVE, ControlKind::PushButton, QT_TRANSLATE_NOOP("CUIRegExpress", "删除(&D)"),
                    103, 149, 44, 14, TabStop},
};

// One pattern of the user's own
constexpr std::array kPatternEdit{
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("PatternEditDialog", "说明："), 7,
                    9, 62, 8, Group},
    ControlTemplate{IDC_PATTERN_DESCRIPTION, ControlKind::Edit, "", 72, 7, 221, 13,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("PatternEditDialog", "Boost 写法："), 7, 27, 62, 8, Group},
    ControlTemplate{IDC_PATTERN_BOOST, ControlKind::Edit, "", 72, 25, 221, 13,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("PatternEditDialog", "MFC ATL 写法："), 7, 45, 62, 8, Group},
    ControlTemplate{IDC_PATTERN_ATL, ControlKind::Edit, "", 72, 43, 221, 13, Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("PatternEditDialog", "备注："), 7,
                    63, 62, 8, Group},
    ControlTemplate{IDC_PATTERN_REMARK, ControlKind::Edit, "", 72, 61, 221, 13,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_PATTERN_NOTE, ControlKind::StaticText, "", 7, 79, 286, 18, NoPrefix},
    ControlTemplate{IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("PatternEditDialog", "确定"), 186, 101,
                    50, 14, DefaultButton | TabStop},
    ControlTemplate{IDCANCEL, ControlKind::PushButton, QT_TRANSLATE_NOOP("PatternEditDialog", "取消"), 243,
                    101, 50, 14, TabStop},
};

// Request settings: the user agent (a preset or any text), extra header lines, the cookie text with a
// word on what is not kept, and the body limit; the line above OK says what keeps it from being pressed.
constexpr std::array kRequestSettings{
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CRequestSettingsDlg", "User-Agent："), 7, 9, 66, 8, NoPrefix},
    ControlTemplate{IDC_REQUEST_AGENT_PRESET, ControlKind::ComboBox, "", 76, 7, 227, 120,
                    DropDownList | VScroll | TabStop},
    ControlTemplate{IDC_REQUEST_AGENT, ControlKind::Edit, "", 76, 24, 227, 14,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CRequestSettingsDlg", "附加请求头（每行一个“名称: 值”）："), 7, 44,
                    296, 8, NoPrefix},
    ControlTemplate{IDC_REQUEST_HEADERS, ControlKind::TextEdit, "", 7, 55, 296, 66,
                    VScroll | HScroll | TabStop | MultiLine | AutoHScroll | WantReturn | ClientEdge},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText, QT_TRANSLATE_NOOP("CRequestSettingsDlg", "Cookie："),
                    7, 129, 66, 8, NoPrefix},
    ControlTemplate{IDC_REQUEST_COOKIES, ControlKind::Edit, "", 76, 127, 227, 14,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_REQUEST_SECRET_NOTE, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CRequestSettingsDlg",
                                      "Cookie 和 Authorization 请求头只用于本次运行，不写入设置文件。"),
                    76, 144, 227, 17, NoPrefix},
    ControlTemplate{IDC_STATIC, ControlKind::StaticText,
                    QT_TRANSLATE_NOOP("CRequestSettingsDlg", "响应内容上限："), 7, 167, 66, 8, NoPrefix},
    ControlTemplate{IDC_REQUEST_BODY_LIMIT, ControlKind::Edit, "", 76, 165, 60, 14,
                    Border | TabStop | AutoHScroll},
    ControlTemplate{IDC_REQUEST_LIMIT_NOTE, ControlKind::StaticText, "", 142, 165, 161, 17, NoPrefix},
    ControlTemplate{IDC_REQUEST_PROBLEM, ControlKind::StaticText, "", 7, 185, 296, 17, NoPrefix},
    ControlTemplate{IDOK, ControlKind::PushButton, QT_TRANSLATE_NOOP("CRequestSettingsDlg", "确定"), 199, 206,
                    50, 14, DefaultButton | TabStop},
    ControlTemplate{IDCANCEL, ControlKind::PushButton, QT_TRANSLATE_NOOP("CRequestSettingsDlg", "取消"), 253,
                    206, 50, 14, TabStop},
};

// A row's size and its control array must change together. The rows below, About aside, leave 7
// units free to the right of and below their outermost controls: in the main dialog the tab
// control ends at 7 + 405 = 412 of 419 across and at 99 + 200 = 299 of 306 down. The class string
// in the second field equals the context that the row's texts are marked with; renaming one
// without the other, or rewording a source text, separates it from its existing translations.
// Array lengths are deduced, so adding a control needs no count updated, and the last field takes
// arrays of different lengths.
const DialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, "CAboutDlg", DialogKind::Popup, QT_TRANSLATE_NOOP("CAboutDlg", "关于 Tolvane"), 235, 91,
     kSongTi, 9, DlgSysMenu | DlgModalFrame, kAbout},
    {IDD_TOLVANE_DIALOG, "CTolvaneDlg", DialogKind::Popup, "Tolvane", 419, 306, kSongTi, 9,
     DlgVisible | DlgSysMenu | DlgResizable | DlgMinimizeBox | DlgMaximizeBox, kMain},
    {IDD_HTML_HEAD, "CUITabHtmlHead", DialogKind::Child, "", 338, 161, kShellDlg, 9, DlgNone, kHead},
    {IDD_HTML_BODY, "CUITabHtmlBody", DialogKind::Child, "", 338, 169, kShellDlg, 9, DlgNone, kBody},
    {IDD_SOURCE_LIST, "CUITabSourceList", DialogKind::Child, "", 338, 157, kShellDlg, 9, DlgNone, kSource},
    {IDD_REG_EXPRESS, "CUIRegExpress", DialogKind::Popup,
     QT_TRANSLATE_NOOP("CUIRegExpress", "常用的正则表达式"), 305, 170, kSongTi, 9, DlgSysMenu | DlgResizable,
     kRegExpress},
    {IDD_PATTERN_EDIT, "PatternEditDialog", DialogKind::Popup,
     QT_TRANSLATE_NOOP("PatternEditDialog", "我的正则表达式"), 300, 122, kSongTi, 9,
     DlgSysMenu | DlgModalFrame, kPatternEdit},
    {IDD_REQUEST_SETTINGS, "CRequestSettingsDlg", DialogKind::Popup,
     QT_TRANSLATE_NOOP("CRequestSettingsDlg", "请求设置"), 310, 227, kSongTi, 9, DlgSysMenu,
     kRequestSettings},
};

} // namespace

// Gives the layout for one of the IDD_ ids that has a row in kDialogs; passing such an id is the
// caller's duty, since a reference has no empty value with which to report a miss. The result
// refers to the table's own element, which has static storage duration, so it may be kept until
// the program ends, must not be freed, and is the same object on repeated calls with the same id.
// It is const because users of one dialog share it: per-window changes belong in the window, not
// in the template.
const DialogTemplate& dialogTemplate(int id)
{
    // The loop variable has to stay a reference. With a plain DialogTemplate it would be a local
    // copy, and returning it would leave the caller with a reference to an object already
    // destroyed. The scan goes from the first row to the last and relies on no ordering of the
    // ids, so rows may be added or moved freely; with eight rows the cost is at most eight integer
    // comparisons.
    for (const DialogTemplate& d : kDialogs) {
        // The first row with an equal id wins, so ids must be unique in the table: a second row
        // with the same id could not be reached. For example, IDD_HTML_BODY fails to match the
        // About, main and header rows, matches the fourth, and that row is returned with kBody as
        // its controls. The class string and title take no part in the comparison.
        if (d.id == id)
            return d;
    }
    // Reached when no row carries the id, for instance after a new IDD_ constant is put to use
    // before its row is added to kDialogs. The process ends at once, without unwinding the stack
    // or running static destructors, so a caller cannot catch this and carry on. std::abort does
    // not return, which is why no return statement has to follow; replacing it with a call that
    // does return would let control run off the end of a function that must yield a reference,
    // which is undefined behaviour.
    std::abort();
}

} // namespace res
