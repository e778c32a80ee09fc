#pragma once

#include <optional>

#include <QString>
#include <QStringList>

namespace platform::ui {

struct SaveDialogRequest
{
    QString defaultSuffix;  // appended to a name typed without one
    QString fileName;       // proposed in the name field
    QString barFilter;      // "description|patterns|description|patterns|..."
    qsizetype fileType = 0; // the entry of the filter list chosen when the dialog opens
};

// The bar-separated filter list as Qt name filters: "文本文件(*.txt)|*.txt|" gives "文本文件(*.txt)";
// a description that does not show its patterns gets them appended in parentheses.
QStringList qtNameFilters(const QString& barFilter);

struct SaveDialogChoice
{
    QString path;
    qsizetype filterIndex; // the file type chosen: its place in the filter list, from 0
};

// The standard save dialog, modal over the active window, the request's file type chosen. It never asks
// before replacing an existing file. Returns the chosen path and type, or nothing when the user
// cancelled.
std::optional<SaveDialogChoice> runSaveDialog(const SaveDialogRequest& request);

} // namespace platform::ui
