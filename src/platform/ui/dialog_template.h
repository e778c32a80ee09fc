#pragma once

#include <cstdint>
#include <span>

// A dialog described as data: the controls in creation order (also their stacking order), with their
// positions and sizes in dialog units; Tab visits them by their place. src/platform/ui turns such a table
// into widgets; src/res holds the tables of Tolvane's dialogs.
//
// Captions are UTF-8 source texts in the interface's own language (Chinese). The builder shows each
// through Qt's translation, in the dialog's translation context, so a table marks its captions with
// QT_TRANSLATE_NOOP in that context; a caption without a translation is shown as it stands.
namespace platform::ui {

enum class ControlKind
{
    PushButton,
    CheckBox, // automatic check box: toggles itself on click
    GroupBox, // frame with a title; never takes mouse input, so the controls inside stay clickable
    Edit,     // single-line edit
    TextEdit, // multi-line plain text, QPlainTextEdit
    StaticText,
    StaticIcon,  // the application icon at its natural size
    StaticFrame, // an empty sunken frame
    ComboBox,    // the table's height is the height of the open list, not of the closed box
    TabControl,
    ProgressBar,
    ListView, // report-style list with a header
};

// Styles that have a meaning in Qt. Everything else a resource editor might record is left out.
enum Style : std::uint32_t
{
    None = 0,
    Hidden = 1u << 0,  // created invisible
    TabStop = 1u << 1, // reachable with Tab
    Border = 1u << 2,  // framed edit
    ReadOnly = 1u << 3,
    NumberOnly = 1u << 4, // only the digits 0-9 can be typed
    MultiLine = 1u << 5,
    VScroll = 1u << 6,
    HScroll = 1u << 7,
    AutoHScroll = 1u << 8, // lines do not wrap
    AutoVScroll = 1u << 9,
    WantReturn = 1u << 10,
    NoHideSel = 1u << 11, // the selection stays shown without focus
    DefaultButton = 1u << 12,
    Group = 1u << 13,
    NoPrefix = 1u << 14, // '&' is shown as itself
    ClientEdge = 1u << 15,
    Sunken = 1u << 16,
    DropDownList = 1u << 17, // combo box without an edit field (without it, the field takes typing)
    SingleSelection = 1u << 18,
};

constexpr Style operator|(Style a, Style b)
{
    return static_cast<Style>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool hasStyle(Style set, Style s)
{
    return (static_cast<std::uint32_t>(set) & s) != 0;
}

struct ControlTemplate
{
    int id; // -1 for controls nobody looks up (static texts)
    ControlKind kind;
    const char* text; // caption, exactly as shown when untranslated (mnemonics with '&')
    int x, y, width, height;
    Style style;
};

enum class DialogKind
{
    Popup, // a window of its own
    Child, // a page inside another window
};

enum DialogStyle : std::uint32_t
{
    DlgNone = 0,
    DlgVisible = 1u << 0,
    DlgSysMenu = 1u << 1,
    DlgResizable = 1u << 2,
    DlgMinimizeBox = 1u << 3,
    DlgMaximizeBox = 1u << 4,
    DlgModalFrame = 1u << 5,
};

constexpr DialogStyle operator|(DialogStyle a, DialogStyle b)
{
    return static_cast<DialogStyle>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

struct DialogTemplate
{
    int id;
    const char* context; // the translation context of the caption and the controls' captions
    DialogKind kind;
    const char* caption; // empty for pages
    int width, height;   // client area in dialog units
    const char16_t* fontFace;
    int pointSize;
    DialogStyle style;
    std::span<const ControlTemplate> controls;
};

} // namespace platform::ui
