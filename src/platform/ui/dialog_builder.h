#pragma once

#include <functional>
#include <map>

#include <QWidget>

#include "platform/ui/dialog_template.h"
#include "platform/ui/dialog_units.h"

namespace platform::ui {

// Makes the widget for one control of a table; the builder then gives it its id, geometry, caption and
// styles as for any other control.
using ControlFactory = std::function<QWidget*(QWidget* parent, const ControlTemplate& control)>;

// Builds a dialog table into a host widget: sets the host's font, caption, window kind and client size,
// then creates the controls in table order (also their stacking order) at their converted positions. Tab
// visits them as they are placed: row by row from the top, left to right within a row. Group boxes stay
// under the other controls and let the mouse through to them.
class DialogBuilder
{
public:
    explicit DialogBuilder(const DialogTemplate& dialog) : m_dialog(dialog) {}

    // A dialog class supplies its own widget class for control `id` (e.g. a text edit with a gutter).
    DialogBuilder& replaceControl(int id, ControlFactory factory);

    // Returns the dialog units the geometry was converted with.
    DialogUnits build(QWidget* host) const;

private:
    const DialogTemplate& m_dialog;
    std::map<int, ControlFactory> m_factories;
};

// `text`, a caption of `dialog`'s table, as the user reads it: translated in the dialog's context.
QString dialogText(const DialogTemplate& dialog, const char* text);

// The dialog's own control `id` (its direct children only: a page inside the dialog may reuse the
// number), or nullptr.
QWidget* controlWidget(const QWidget* dialog, int id);

template <class T> T* controlById(const QWidget* dialog, int id)
{
    return qobject_cast<T*>(controlWidget(dialog, id));
}

// The id a control was built with, or -1.
int controlId(const QWidget* control);

} // namespace platform::ui
