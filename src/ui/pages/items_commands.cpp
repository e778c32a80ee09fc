// The buttons that pass the extracted items on: Extract sends command 32771 and Download 32772 to the
// main window, which holds both pages.
#include "platform/ui/command_event.h"
#include "res/resource_ids.h"
#include "ui/pages/ui_tab_html_body.h"
#include "ui/pages/ui_tab_source_list.h"

void CUITabHtmlBody::OnExtract()
{
    // Neither searches nor reads the body: the main dialog appends the list the last search left.
    platform::ui::sendCommand(res::ID_MAIN_COMMAND);
}

void CUITabSourceList::OnDownload()
{
    // Whatever the page shows: the main dialog hands over the list the last search left.
    platform::ui::sendCommand(res::ID_MAIN_DOWNLOAD);
}
