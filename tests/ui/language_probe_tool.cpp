// Shows what the interface speaks in the language the environment picks (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG), set up as the program sets it up: prints, one per line in UTF-8, the interface language, the
// caption of the main dialog's Get button and the text of Qt's own OK button.
#include <cstdio>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLocale>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "platform/ui/translation.h"
#include "res/resource_ids.h"
#include "ui/main/tolvane_dlg.h"

namespace {

void printLine(const QString& text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const platform::ui::InterfaceTranslation translation(QLocale::system().uiLanguages());
    CTolvaneDlg dlg;
    const QDialogButtonBox buttons(QDialogButtonBox::Ok);
    printLine(translation.language());
    printLine(platform::ui::controlById<QPushButton>(&dlg, res::IDC_GET)->text());
    printLine(buttons.button(QDialogButtonBox::Ok)->text());
    return translation.complete() ? 0 : 1;
}
