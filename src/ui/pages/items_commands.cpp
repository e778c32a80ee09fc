// The buttons that pass the extracted items on (Extract: command 32771, Download: 32772) come with the
// hand-off; until then they send nothing.
#include "ui/pages/ui_tab_html_body.h"
#include "ui/pages/ui_tab_source_list.h"

void CUITabHtmlBody::OnExtract() {}

void CUITabSourceList::OnDownload() {}
