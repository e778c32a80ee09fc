#include "platform/ui/dialog_builder.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include "platform/ui/fonts.h"
#include "platform/ui/tab_control.h"

namespace platform::ui {
namespace {

constexpr const char* kIdProperty = "tolvaneControlId";

QWidget* makeControl(QWidget* parent, const ControlTemplate& c)
{
    switch (c.kind) {
    case ControlKind::PushButton:
        return new QPushButton(parent);
    case ControlKind::CheckBox:
        return new QCheckBox(parent);
    case ControlKind::GroupBox:
        return new QGroupBox(parent);
    case ControlKind::Edit:
        return new QLineEdit(parent);
    case ControlKind::TextEdit:
        return new QPlainTextEdit(parent);
    case ControlKind::StaticText:
        return new QLabel(parent);
    case ControlKind::StaticIcon:
    case ControlKind::StaticFrame:
        return new QLabel(parent);
    case ControlKind::ComboBox:
        return new QComboBox(parent);
    case ControlKind::TabControl:
        return new TabControl(parent);
    case ControlKind::ProgressBar:
        return new QProgressBar(parent);
    case ControlKind::ListView:
        return new QTreeWidget(parent);
    }
    return new QWidget(parent);
}

// An empty caption leaves the widget as its factory made it (an icon label keeps its picture).
void setCaption(QWidget* w, const QString& text)
{
    if (text.isEmpty())
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(w))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(w))
        label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setText(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        plain->setPlainText(text);
}

void applyStyles(QWidget* w, const ControlTemplate& c)
{
    const Style s = c.style;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setFrame(hasStyle(s, Border) || hasStyle(s, ClientEdge));
        edit->setReadOnly(hasStyle(s, ReadOnly));
        if (hasStyle(s, NumberOnly)) {
            edit->setValidator(
                new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        }
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setReadOnly(hasStyle(s, ReadOnly));
        // Without a horizontal scroll bar or automatic horizontal scrolling the lines wrap.
        const bool noWrap = hasStyle(s, HScroll) || hasStyle(s, AutoHScroll);
        plain->setLineWrapMode(noWrap ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        plain->setVerticalScrollBarPolicy(hasStyle(s, VScroll) ? Qt::ScrollBarAsNeeded
                                                               : Qt::ScrollBarAlwaysOff);
        plain->setHorizontalScrollBarPolicy(hasStyle(s, HScroll) ? Qt::ScrollBarAsNeeded
                                                                 : Qt::ScrollBarAlwaysOff);
        // Tab moves the focus on, as in every other control of a dialog.
        plain->setTabChangesFocus(true);
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
        button->setDefault(hasStyle(s, DefaultButton));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setTextFormat(Qt::PlainText);
        if (c.kind == ControlKind::StaticIcon && label->pixmap().isNull()) {
            // A dialog that supplied its own icon label keeps its picture.
            label->setPixmap(QGuiApplication::windowIcon().pixmap(32, 32));
        } else if (c.kind == ControlKind::StaticFrame) {
            // A black frame: a sunken box draws its outer line in the Dark role and its inner line in
            // the Light role, so both become black; a plain box uses the text colour, black as well.
            label->setFrameStyle(QFrame::Box | (hasStyle(s, Sunken) ? QFrame::Sunken : QFrame::Plain));
            QPalette palette = label->palette();
            palette.setColor(QPalette::Dark, Qt::black);
            palette.setColor(QPalette::Light, Qt::black);
            palette.setColor(QPalette::WindowText, Qt::black);
            label->setPalette(palette);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Without DropDownList the box has a field to type in, as well as its list.
        combo->setEditable(!hasStyle(s, DropDownList));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
    } else if (auto* list = qobject_cast<QTreeWidget*>(w)) {
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setAllColumnsShowFocus(true);
        list->setSelectionMode(hasStyle(s, SingleSelection) ? QAbstractItemView::SingleSelection
                                                            : QAbstractItemView::ExtendedSelection);
        list->setColumnCount(0);
        list->header()->setStretchLastSection(false);
    }

    const bool focusable = c.kind != ControlKind::StaticText && c.kind != ControlKind::StaticIcon &&
                           c.kind != ControlKind::StaticFrame && c.kind != ControlKind::GroupBox &&
                           c.kind != ControlKind::ProgressBar;
    const Qt::FocusPolicy policy =
        !focusable ? Qt::NoFocus : (hasStyle(s, TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    w->setFocusPolicy(policy);
    if (auto* tabs = qobject_cast<TabControl*>(w))
        tabs->tabBar()->setFocusPolicy(policy);
}

// The controls that Tab stops at, in the order a reader takes in the dialog: row by row from the top, left
// to right within a row. A control joins the row begun by the topmost control not yet placed when its
// middle lies above that control's bottom, so controls of one line that differ by a few pixels in height
// (a combo box beside a button) stay together. A control that takes no focus itself but holds ones that do
// (a row of its own widgets) stands for those, in their own order.
std::vector<QWidget*> tabStopsByPlace(std::vector<QWidget*> controls)
{
    const auto takesNoFocus = [](const QWidget* w) {
        if (w->focusPolicy() != Qt::NoFocus)
            return false;
        const QList<QWidget*> inner = w->findChildren<QWidget*>();
        return std::none_of(inner.begin(), inner.end(),
                            [](const QWidget* i) { return (i->focusPolicy() & Qt::TabFocus) != 0; });
    };
    // Labels and frames neither stop Tab nor start a row: a group box's row would take in its contents.
    controls.erase(std::remove_if(controls.begin(), controls.end(), takesNoFocus), controls.end());
    std::stable_sort(controls.begin(), controls.end(),
                     [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    std::vector<QWidget*> stops;
    for (auto rowBegin = controls.begin(); rowBegin != controls.end();) {
        const int rowBottom = (*rowBegin)->geometry().bottom();
        auto rowEnd = std::find_if(rowBegin + 1, controls.end(), [rowBottom](const QWidget* w) {
            return w->geometry().center().y() > rowBottom;
        });
        std::stable_sort(rowBegin, rowEnd,
                         [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
        for (auto it = rowBegin; it != rowEnd; ++it) {
            QWidget* w = *it;
            if (w->focusPolicy() != Qt::NoFocus) {
                stops.push_back(w);
                continue;
            }
            for (QWidget* inner : w->findChildren<QWidget*>()) {
                if (inner->focusPolicy() & Qt::TabFocus)
                    stops.push_back(inner);
            }
        }
        rowBegin = rowEnd;
    }
    return stops;
}

QRect controlGeometry(QWidget* w, const ControlTemplate& c, const DialogUnits& units)
{
    QRect r = units.toPixels(c.x, c.y, c.width, c.height);
    if (c.kind == ControlKind::ComboBox) {
        // The table's height is that of the open list; the closed box takes its own height.
        r.setHeight(w->sizeHint().height());
    } else if (c.kind == ControlKind::StaticIcon) {
        r.setSize(QSize(32, 32));
    }
    return r;
}

} // namespace

DialogBuilder& DialogBuilder::replaceControl(int id, ControlFactory factory)
{
    m_factories[id] = std::move(factory);
    return *this;
}

DialogUnits DialogBuilder::build(QWidget* host) const
{
    const QFont font = fontForFace(QString::fromUtf16(m_dialog.fontFace), m_dialog.pointSize);
    host->setFont(font);
    const DialogUnits units = DialogUnits::forFont(font);

    if (m_dialog.kind == DialogKind::Child) {
        host->setWindowFlags(Qt::Widget);
    } else {
        Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        if (m_dialog.style & DlgSysMenu)
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (m_dialog.style & DlgMinimizeBox)
            flags |= Qt::WindowMinimizeButtonHint;
        if (m_dialog.style & DlgMaximizeBox)
            flags |= Qt::WindowMaximizeButtonHint;
        host->setWindowFlags(flags);
        host->setWindowTitle(dialogText(m_dialog, m_dialog.caption));
        if (auto* dialog = qobject_cast<QDialog*>(host))
            dialog->setSizeGripEnabled(false);
    }

    const QSize clientSize(units.toPixelsX(m_dialog.width), units.toPixelsY(m_dialog.height));
    host->resize(clientSize);
    if (!(m_dialog.style & DlgResizable) && m_dialog.kind == DialogKind::Popup)
        host->setFixedSize(clientSize);

    std::vector<QWidget*> built;
    std::vector<QWidget*> groups;
    for (const ControlTemplate& c : m_dialog.controls) {
        const auto custom = m_factories.find(c.id);
        QWidget* w = custom != m_factories.end() ? custom->second(host, c) : makeControl(host, c);
        w->setProperty(kIdProperty, c.id);
        setCaption(w, dialogText(m_dialog, c.text));
        if (c.id != -1)
            w->setObjectName(QStringLiteral("control%1").arg(c.id));
        applyStyles(w, c);
        w->setGeometry(controlGeometry(w, c, units));
        w->setVisible(!(c.style & Hidden));
        if (c.kind == ControlKind::GroupBox)
            groups.push_back(w);
        built.push_back(w);
    }
    // The stops follow the host at once in its focus chain, so that controls added to the host later (the
    // pages of a tab control) come after the last of them, as they come after it on the screen.
    // setTabOrder moves only widgets that take the focus, so the host takes it for the moment.
    const std::vector<QWidget*> stops = tabStopsByPlace(std::move(built));
    const Qt::FocusPolicy hostPolicy = host->focusPolicy();
    host->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = host;
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    host->setFocusPolicy(hostPolicy);
    for (QWidget* g : groups)
        g->lower();
    return units;
}

QString dialogText(const DialogTemplate& dialog, const char* text)
{
    return QCoreApplication::translate(dialog.context, text);
}

QWidget* controlWidget(const QWidget* dialog, int id)
{
    for (QObject* child : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && controlId(w) == id && id != -1)
            return w;
    }
    return nullptr;
}

int controlId(const QWidget* control)
{
    const QVariant v = control->property(kIdProperty);
    return v.isValid() ? v.toInt() : -1;
}

} // namespace platform::ui
