/*
 * Turns a bar-separated filter list into Qt name filters and runs a modal save dialog with them.
 * The one converted list fills the dialog, sets the initial type and maps the user's choice back
 * to a number, so both indexes count the filters kept, not the pairs written.
 */
#include "platform/ui/file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace platform::ui {

QStringList qtNameFilters(const QString& barFilter)
{
    QStringList parts = barFilter.split(u'|');
    QStringList filters;
    // Only whole pairs count: "A|*.a|" splits into three parts, and the empty one after the last
    // bar is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        if (description.isEmpty() && patterns.isEmpty())
            continue;
        patterns.replace(u';', u' ');
        if (description.endsWith(u'(' + patterns + u')'))
            filters << description;
        else
            filters << description + QStringLiteral(" (") + patterns + u')';
    }
    return filters;
}

std::optional<SaveDialogChoice> runSaveDialog(const SaveDialogRequest& request)
{
    QWidget* owner = QApplication::activeModalWidget();
    if (!owner)
        owner = QApplication::activeWindow();
    // Qt's own dialog behaves the same on every desktop and can be driven by the tests.
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(request.barFilter);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(request.defaultSuffix);
    // Type 0, or one out of range, leaves the first filter selected, as Qt does by itself.
    if (request.fileType > 0 && request.fileType < filters.size())
        dialog.selectNameFilter(filters[request.fileType]);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // Of two equal filters the first is reported; with no filters the index is -1.
    return SaveDialogChoice{chosen.front(), filters.indexOf(dialog.selectedNameFilter())};
}

} // namespace platform::ui
