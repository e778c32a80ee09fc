/*
 * Shows a list of regular expressions, the built-in ones first and the user's own after them, and
 * hands back the chosen one in the form for the current engine. The row number ties everything
 * together: it is stored in each list item, and patternAt turns it into an entry of m_builtIn or
 * m_user. Adding, editing and removing change m_user, then store it and refill the list, so that
 * the row numbers match again. OK and a double click both go through takeRow, which sets the
 * result before the dialog is accepted.
 */
#include "ui/pages/ui_reg_express.h"

#include <algorithm>
#include <array>

#include <QGuiApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTreeWidget>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/pattern_edit_dialog.h"

using platform::ui::controlById;

namespace {

// The values are the column numbers of the list. They must stay consecutive, since fillList loops
// from the first to the last when it fits the widths.
enum Column
{
    ColDescription = 0,
    ColPattern = 1,
    ColRemark = 2
};

// Created at the first call and shared by all dialogs of this class; each dialog records its
// controls anew in OnInitDialog.
platform::ui::AnchorLayout& dialogLayout()
{
    using platform::ui::Anchor;
    using platform::ui::AnchoredControl;
    static constexpr std::array kTable{
        AnchoredControl{res::IDC_REGEX_LIST, Anchor::StretchRightDown},
        AnchoredControl{res::IDOK, Anchor::FollowRightBottom},
        AnchoredControl{res::IDCANCEL, Anchor::FollowRightBottom},
        AnchoredControl{res::IDC_REGEX_ADD, Anchor::FollowBottom},
        AnchoredControl{res::IDC_REGEX_EDIT, Anchor::FollowBottom},
        AnchoredControl{res::IDC_REGEX_REMOVE, Anchor::FollowBottom},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

QString engineName(int engineValue)
{
    // The engines' names are names, the same in every language.
    return engineValue == kEngineATL ? QStringLiteral("MFC ATL") : QStringLiteral("Boost");
}

} // namespace

// The controls must be built before DoDataExchange can look up the list, and the list must be
// known before it is connected and filled. An engine value other than kEngineATL counts as Boost.
// Without a store the user's list starts empty, and changes to it are not saved.
CUIRegExpress::CUIRegExpress(int engineValue, const QString& currentPattern, QWidget* parent,
                             QSettings* store)
    : QDialog(parent), m_engine(engineValue == kEngineATL ? kEngineATL : kEngineBoost),
      m_currentPattern(currentPattern), m_store(store), m_builtIn(builtInPatterns())
{
    if (m_store)
        m_user = loadUserPatterns(*m_store);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_REG_EXPRESS)).build(this);
    DoDataExchange();
    // Message map: resizing comes through resizeEvent.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CUIRegExpress::OnDblclkList);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CUIRegExpress::updateButtons);
    const auto button = [this](int id) { return controlById<QPushButton>(this, id); };
    connect(button(res::IDOK), &QPushButton::clicked, this, &CUIRegExpress::OnOK);
    connect(button(res::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(res::IDC_REGEX_ADD), &QPushButton::clicked, this, &CUIRegExpress::OnAdd);
    connect(button(res::IDC_REGEX_EDIT), &QPushButton::clicked, this, &CUIRegExpress::OnEdit);
    connect(button(res::IDC_REGEX_REMOVE), &QPushButton::clicked, this, &CUIRegExpress::OnRemove);
    OnInitDialog();
}

void CUIRegExpress::DoDataExchange()
{
    m_list = controlById<QTreeWidget>(this, res::IDC_REGEX_LIST);
}

void CUIRegExpress::OnInitDialog()
{
    m_list->setColumnCount(3);
    auto* header = new QTreeWidgetItem;
    header->setText(ColDescription, tr("说明"));
    // Which engine's form the list shows and hands back.
    header->setText(ColPattern, tr("正则表达式（%1）").arg(engineName(m_engine)));
    header->setText(ColRemark, tr("备注"));
    header->setTextAlignment(ColDescription, Qt::AlignCenter);
    header->setTextAlignment(ColPattern, Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextAlignment(ColRemark, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setHeaderItem(header);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    controlById<QPushButton>(this, res::IDC_REGEX_ADD)
        ->setToolTip(tr("添加一个自己的正则表达式；“搜索内容”框中的表达式会预先填好。"));
    // Comes before the width calculation below, because filling the list also fits the columns to
    // their contents.
    fillList(-1);

    // Measures the controls at the size they were built with, so it has to come before the resize.
    ArrangeControls(true);
    // As wide as the columns need, as far as the screen allows; narrower, the list scrolls sideways.
    const QHeaderView* columns = m_list->header();
    const int wanted =
        columns->length() + 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
    // With 900 wanted and a list 600 wide, 300 are lacking. On a screen 1920 wide, a dialog 700
    // wide has room for 1728 - 700 = 1028 more, so it grows by 300 to 1000, and the list stretches
    // with it.
    const int lacking = wanted - m_list->width();
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 - width() : 0;
    if (lacking > 0 && room > 0)
        resize(width() + std::min(lacking, room), height());
    // A hidden widget gets its resize event only when it is about to be shown, so the new size is
    // applied here directly.
    ArrangeControls(false);
}

// Rebuilds all rows from the two pattern lists and then selects row `select`; a value outside the
// list, such as -1, leaves nothing selected.
void CUIRegExpress::fillList(int select)
{
    m_list->clear();
    const int rows = static_cast<int>(m_builtIn.size() + m_user.size());
    for (int row = 0; row < rows; ++row) {
        const CommonPattern& p = patternAt(row);
        auto* item = new QTreeWidgetItem(m_list);
        // rowOf reads this number back, so an item leads to its pattern without a search.
        item->setData(ColDescription, Qt::UserRole, row);
        item->setText(ColDescription, p.description);
        item->setTextAlignment(ColDescription, Qt::AlignCenter);
        const QString form = p.formFor(m_engine);
        if (form.isEmpty()) {
            // Written for the other engine only: shown, but not taken.
            item->setText(ColPattern, tr("（没有 %1 写法）").arg(engineName(m_engine)));
            item->setForeground(ColPattern, m_list->palette().brush(QPalette::Disabled, QPalette::Text));
        } else {
            item->setText(ColPattern, form);
        }
        item->setText(ColRemark, p.remark);
        // The full texts, and both forms, whatever the columns show.
        const QString none = QStringLiteral("—");
        item->setToolTip(ColDescription,
                         isUserRow(row) ? tr("%1（自己添加的表达式）").arg(p.description) : p.description);
        // Both texts go into one arg call, so a "%2" inside a pattern is not taken for a
        // placeholder.
        item->setToolTip(ColPattern,
                         tr("Boost：%1\nMFC ATL：%2")
                             .arg(p.boost.isEmpty() ? none : p.boost, p.atl.isEmpty() ? none : p.atl));
        item->setToolTip(ColRemark, p.remark);
    }
    for (int c = ColDescription; c <= ColRemark; ++c)
        m_list->resizeColumnToContents(c);
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);
    if (select >= 0 && select < rows) {
        QTreeWidgetItem* item = m_list->topLevelItem(select);
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
    // Called directly, because a refill that ends without a selection need not send a selection
    // signal.
    updateButtons();
}

// Returns a copy in the same order as the rows of the list.
std::vector<CommonPattern> CUIRegExpress::patterns() const
{
    std::vector<CommonPattern> all = m_builtIn;
    all.insert(all.end(), m_user.begin(), m_user.end());
    return all;
}

// `row` must lie within the two lists together: with 10 built-in patterns, row 12 is m_user[2]. A
// reference to a user pattern holds only until m_user changes.
const CommonPattern& CUIRegExpress::patternAt(int row) const
{
    const auto builtIn = static_cast<int>(m_builtIn.size());
    return row < builtIn ? m_builtIn[static_cast<std::size_t>(row)]
                         : m_user[static_cast<std::size_t>(row - builtIn)];
}

// Gives -1 for a null item, which the callers treat as no row.
int CUIRegExpress::rowOf(const QTreeWidgetItem* item)
{
    return item ? item->data(ColDescription, Qt::UserRole).toInt() : -1;
}

int CUIRegExpress::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    return selected.isEmpty() ? -1 : rowOf(selected.front());
}

void CUIRegExpress::updateButtons()
{
    const int row = selectedRow();
    // OK with nothing selected closes without a result, as it always did; a row without a form for
    // the engine has nothing to give.
    controlById<QPushButton>(this, res::IDOK)
        ->setEnabled(row < 0 || !patternAt(row).formFor(m_engine).isEmpty());
    // The test for -1 comes first, so isUserRow is asked only about a real row.
    const bool own = row >= 0 && isUserRow(row);
    controlById<QPushButton>(this, res::IDC_REGEX_EDIT)->setEnabled(own);
    controlById<QPushButton>(this, res::IDC_REGEX_REMOVE)->setEnabled(own);
}

void CUIRegExpress::ArrangeControls(bool record)
{
    dialogLayout().arrange(this, record);
}

void CUIRegExpress::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (platform::ui::hasControls(this))
        ArrangeControls(false);
}

// Sets the result only when the pattern has a form for the engine. On false the result stays as it
// was, and both callers leave the dialog open.
bool CUIRegExpress::takeRow(int row)
{
    const QString form = patternAt(row).formFor(m_engine);
    if (form.isEmpty())
        return false;
    m_result = form;
    m_hasResult = true;
    return true;
}

void CUIRegExpress::OnOK()
{
    // The selected row is taken; with none selected the dialog closes without a result, so the pattern
    // edit keeps what it had.
    const int row = selectedRow();
    if (row >= 0 && !takeRow(row))
        return;
    accept();
}

// Goes by the item that was clicked and not by the selection.
void CUIRegExpress::OnDblclkList(QTreeWidgetItem* item)
{
    const int row = rowOf(item);
    if (row < 0 || !takeRow(row))
        return;
    accept();
}

void CUIRegExpress::OnAdd()
{
    // The current pattern fills only the field of the dialog's engine; the other form starts out
    // empty.
    CommonPattern offered;
    (m_engine == kEngineATL ? offered.atl : offered.boost) = m_currentPattern;
    PatternEditDialog editor(offered, true, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    m_user.push_back(editor.pattern());
    storeUserPatterns();
    // The new pattern is at the end, so it has the last row: 10 built-in and 3 own patterns give
    // row 12.
    fillList(static_cast<int>(m_builtIn.size() + m_user.size()) - 1);
}

void CUIRegExpress::OnEdit()
{
    const int row = selectedRow();
    if (row < 0 || !isUserRow(row))
        return;
    PatternEditDialog editor(patternAt(row), false, this);
    if (editor.exec() != QDialog::Accepted)
        return;
    // The row counts the built-in patterns too, so their number is taken off to get the index in
    // m_user. The entry is replaced only after the editor was accepted, so cancelling leaves it as
    // it was.
    m_user[static_cast<std::size_t>(row) - m_builtIn.size()] = editor.pattern();
    storeUserPatterns();
    fillList(row);
}

void CUIRegExpress::OnRemove()
{
    const int row = selectedRow();
    if (row < 0 || !isUserRow(row))
        return;
    const CommonPattern& p = patternAt(row);
    // A pattern without a description is named by its form for the engine. The name is a copy, so
    // it does not depend on the entry that is erased below.
    const QString name = p.description.isEmpty() ? p.formFor(m_engine) : p.description;
    QMessageBox box(QMessageBox::Question, windowTitle(), tr("删除自己的正则表达式“%1”？").arg(name),
                    QMessageBox::NoButton, this);
    QPushButton* remove = box.addButton(tr("删除"), QMessageBox::AcceptRole);
    QPushButton* keep = box.addButton(tr("取消"), QMessageBox::RejectRole);
    // Enter and Escape both lead to the button that keeps the pattern, so removing takes a
    // deliberate choice.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    box.exec();
    if (box.clickedButton() != remove)
        return;
    m_user.erase(m_user.begin() + (row - static_cast<int>(m_builtIn.size())));
    storeUserPatterns();
    // Selects the row that moved up into the gap, or the last one if the end was removed. With 10
    // built-in and 3 own patterns, removing row 12 leaves 12 rows, and min(12, 11) selects row 11.
    // An empty list gives -1, no selection.
    fillList(std::min(row, static_cast<int>(m_builtIn.size() + m_user.size()) - 1));
}

// Writes the whole user list after a change. When the store reports an error, m_user keeps the
// change, so the pattern can still be used in this dialog.
void CUIRegExpress::storeUserPatterns()
{
    if (!m_store)
        return;
    saveUserPatterns(*m_store, m_user);
    if (m_store->status() != QSettings::NoError)
        platform::ui::messageBox(
            tr("自己的正则表达式无法保存：设置文件 %1 不能写入。下次启动时它们将不在列表中。")
                .arg(m_store->fileName()),
            this);
}
