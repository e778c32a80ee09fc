/*
 * Loads one pattern's texts into a dialog built from a resource template and gives back what the
 * user made of them. OnOK reads the fields through pattern() and asks refusal(): a reason keeps
 * the dialog open and goes into the note label, an empty string accepts. The pattern passed in is
 * never changed, so the caller reads the result from pattern().
 */
#include "ui/pages/pattern_edit_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/dialog_builder.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using platform::ui::controlById;

PatternEditDialog::PatternEditDialog(const CommonPattern& pattern, bool adding, QWidget* parent)
    : QDialog(parent)
{
    // The template creates the controls, so the lookups by id can only follow it.
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_PATTERN_EDIT)).build(this);
    m_description = controlById<QLineEdit>(this, res::IDC_PATTERN_DESCRIPTION);
    m_boost = controlById<QLineEdit>(this, res::IDC_PATTERN_BOOST);
    m_atl = controlById<QLineEdit>(this, res::IDC_PATTERN_ATL);
    m_remark = controlById<QLineEdit>(this, res::IDC_PATTERN_REMARK);
    m_note = controlById<QLabel>(this, res::IDC_PATTERN_NOTE);
    m_note->setWordWrap(true);
    connect(controlById<QPushButton>(this, res::IDOK), &QPushButton::clicked, this, &PatternEditDialog::OnOK);
    connect(controlById<QPushButton>(this, res::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);

    setWindowTitle(adding ? tr("添加正则表达式") : tr("编辑正则表达式"));
    m_description->setText(pattern.description);
    m_boost->setText(pattern.boost);
    m_atl->setText(pattern.atl);
    m_remark->setText(pattern.remark);
    m_boost->setToolTip(tr("Boost.Xpressive 的写法：收集每个完整的匹配，不区分大小写。"));
    m_atl->setToolTip(tr("Tolvane 自己的花括号捕获写法：区分大小写，只收集 {…} 捕获到的内容。"));
    m_note->setText(tr("至少填写一种写法。选用时，填入与“HTML 内容”页所选引擎相符的写法。"));
    m_description->setFocus();
}

CommonPattern PatternEditDialog::pattern() const
{
    return {m_description->text().trimmed(), m_boost->text(), m_atl->text(), m_remark->text().trimmed()};
}

QString PatternEditDialog::refusal(const CommonPattern& pattern)
{
    if (pattern.boost.isEmpty() && pattern.atl.isEmpty())
        return tr("请至少填写一种写法：Boost 或 MFC ATL。");
    // Checked even when the Boost form is filled: boost "a+" with atl "b" is refused here, while
    // an empty atl passes.
    if (!pattern.atl.isEmpty() && !pattern.atl.contains(u'{'))
        return tr("MFC ATL 写法没有花括号 {…}：这个引擎只收集花括号捕获的内容，搜索时什么也不会收集。");
    return {};
}

void PatternEditDialog::OnOK()
{
    const CommonPattern p = pattern();
    if (const QString why = refusal(p); !why.isEmpty()) {
        // The reason replaces the hint set by the constructor. Focus goes to m_atl unless both
        // forms are empty, since the brace rule is then the one that failed.
        m_note->setText(why);
        (p.boost.isEmpty() && p.atl.isEmpty() ? m_boost : m_atl)->setFocus();
        return;
    }
    accept();
}
