#pragma once

// Numbers of the dialogs and their controls. Other code and the tests refer to controls by
// these numbers, so they never change; several dialogs reuse a number for different controls.
namespace res {

// Dialogs
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TOLVANE_DIALOG = 102;
inline constexpr int IDD_HTML_HEAD = 129;
inline constexpr int IDD_HTML_BODY = 130;
inline constexpr int IDD_SOURCE_LIST = 131;
inline constexpr int IDD_REG_EXPRESS = 132;
inline constexpr int IDD_PATTERN_EDIT = 137;
inline constexpr int IDD_REQUEST_SETTINGS = 133;

// Controls without a number (static texts, the About box's icon)
inline constexpr int IDC_STATIC = -1;

// Standard buttons
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Main dialog (102)
inline constexpr int IDC_URL = 1000;
inline constexpr int IDC_GET = 1001;
inline constexpr int IDC_TAB = 1002;
inline constexpr int IDC_PASTE = 1003;
inline constexpr int IDC_CLEAR_URL = 1004;
inline constexpr int IDC_STOP = 1005;
inline constexpr int IDC_URL_GROUP = 1008;
inline constexpr int IDC_PROGRESS = 1009;
inline constexpr int IDC_PROGRESS_STATE = 1010; // beside the bar: why it stopped where it is
inline constexpr int IDC_FETCH_STATUS = 1011;   // status line of the last exchange
inline constexpr int IDC_TOPMOST = 1012;
inline constexpr int IDC_FLOATING = 1013;
inline constexpr int IDC_FLOAT_FRAME = 1014;
inline constexpr int IDC_REQUEST_SETTINGS = 1015; // opens the request settings

// Header page (129) and extracted content page (131)
inline constexpr int IDC_PAGE_CLEAR = 1004;
inline constexpr int IDC_HEAD_TEXT = 1005;
inline constexpr int IDC_PAGE_COPY = 1007;
inline constexpr int IDC_PAGE_SAVEAS = 1008;
inline constexpr int IDC_SOURCE_DOWNLOAD = 1009;
inline constexpr int IDC_SOURCE_TEXT = 1010;
inline constexpr int IDC_SOURCE_HANDOFF = 1011; // what the download button hands over, then what it did

// Body page (130)
inline constexpr int IDC_BODY_CLEAR = 1004;
inline constexpr int IDC_BODY_COMMON = 1005;
inline constexpr int IDC_BODY_PATTERN = 1006;
inline constexpr int IDC_BODY_SEARCH = 1007;
inline constexpr int IDC_BODY_EXTRACT = 1008;
inline constexpr int IDC_BODY_SAVEAS = 1009;
inline constexpr int IDC_BODY_COPY = 1010;
inline constexpr int IDC_BODY_ENGINE = 1011;
inline constexpr int IDC_BODY_CHARSET = 1012;
inline constexpr int IDC_BODY_CHARSET_LABEL = 1013;
inline constexpr int IDC_BODY_SEARCH_ROW = 1014; // a running search's time and Stop, or why it stopped
inline constexpr int IDC_BODY_COUNT = 1015;
inline constexpr int IDC_BODY_TEXT = 1016;

// Common patterns dialog (132)
inline constexpr int IDC_REGEX_LIST = 1017;
inline constexpr int IDC_REGEX_ADD = 1018;
inline constexpr int IDC_REGEX_EDIT = 1019;
inline constexpr int IDC_REGEX_REMOVE = 1020;

// One pattern of the user's own, added or edited (137)
inline constexpr int IDC_PATTERN_DESCRIPTION = 1000;
inline constexpr int IDC_PATTERN_BOOST = 1001;
inline constexpr int IDC_PATTERN_ATL = 1002;
inline constexpr int IDC_PATTERN_REMARK = 1003;
inline constexpr int IDC_PATTERN_NOTE = 1004; // what the forms are, or what is missing

// Request settings (133)
inline constexpr int IDC_REQUEST_AGENT_PRESET = 1020;
inline constexpr int IDC_REQUEST_AGENT = 1021;
inline constexpr int IDC_REQUEST_HEADERS = 1022;
inline constexpr int IDC_REQUEST_COOKIES = 1023;
inline constexpr int IDC_REQUEST_BODY_LIMIT = 1024;
inline constexpr int IDC_REQUEST_LIMIT_NOTE = 1025;  // the limit's range, or the variable that overrides it
inline constexpr int IDC_REQUEST_PROBLEM = 1026;     // what keeps OK from being pressed
inline constexpr int IDC_REQUEST_SECRET_NOTE = 1027; // credentials last one run

} // namespace res
