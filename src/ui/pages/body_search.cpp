// The body page's search: Search, the Enter key and the common patterns dialog come with the search.
#include "ui/pages/ui_tab_html_body.h"

void CUITabHtmlBody::OnSearch() {}

void CUITabHtmlBody::OnRegExpress() {}
