#include "ui/pages/ui_reg_express.h"

#include <array>

#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTreeWidget>

#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using platform::ui::controlById;

namespace {

enum Column
{
    ColDescription = 0,
    ColPattern = 1,
    ColRemark = 2
};

platform::ui::AnchorLayout& dialogLayout()
{
    using platform::ui::Anchor;
    using platform::ui::AnchoredControl;
    static constexpr std::array kTable{
        AnchoredControl{res::IDC_REGEX_LIST, Anchor::StretchRightDown},
        AnchoredControl{res::IDOK, Anchor::FollowRightBottom},
        AnchoredControl{res::IDCANCEL, Anchor::FollowRightBottom},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

const std::vector<CUIRegExpress::Row>& CUIRegExpress::rows()
{
    static const std::vector<Row> table{
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配常用的URL"), u"[a-zA-z]+://[^\\s^\"]*",
         QT_TRANSLATE_NOOP("CUIRegExpress", "http://, ftp:// 等都能匹配")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配Email地址"),
         u"\\w+([-+.]\\w+)*@\\w+([-.]\\w+)*\\.\\w+([-.]\\w+)*",
         QT_TRANSLATE_NOOP("CUIRegExpress", "评注：tolvane@example.com")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "移动手机"),
         u"^0{0,1}(13[4-9]|147|15[0-2]|15[7-9]18[278])[0-9]{8}",
         QT_TRANSLATE_NOOP("CUIRegExpress",
                           "134、135、136、137、138、139、147、150、151、152、157、158、159、182、187、188")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "电信手机"), u"^0{0,1}(133|153|180|189)[0-9]{8}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "133、153、180、189")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "联通手机"), u"^0{0,1}(13[0-2]|15[56]|18[56])[0-9]{8}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "130、131、132、155、156、185、186")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配国内电话号码"), u"\\d{3}-\\d{8}|\\d{4}-\\d{7}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "匹配形式如 0511-4405222 或 021-87888822")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配腾讯QQ号"), u"[1-9][0-9]{4,}",
         QT_TRANSLATE_NOOP("CUIRegExpress", "腾讯QQ号从10000开始")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配中国邮政编码"), u"[1-9]\\d{5}(?!\\d)",
         QT_TRANSLATE_NOOP("CUIRegExpress", "中国邮政编码为6位数字")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配身份证"), u"\\d{15}(\\d\\d[0-9xX])?",
         QT_TRANSLATE_NOOP("CUIRegExpress", "中国的身份证为15位或18位")},
        {QT_TRANSLATE_NOOP("CUIRegExpress", "匹配ip地址"), u"\\d+.\\d+.\\d+.\\d+",
         QT_TRANSLATE_NOOP("CUIRegExpress", "提取ip地址时有用")},
    };
    return table;
}

CUIRegExpress::CUIRegExpress(QWidget* parent) : QDialog(parent)
{
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_REG_EXPRESS)).build(this);
    DoDataExchange();
    // Message map: resizing comes through resizeEvent.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &CUIRegExpress::OnDblclkList);
    connect(controlById<QPushButton>(this, res::IDOK), &QPushButton::clicked, this, &CUIRegExpress::OnOK);
    connect(controlById<QPushButton>(this, res::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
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
    header->setText(ColPattern, tr("正则表达式"));
    header->setText(ColRemark, tr("备注"));
    header->setTextAlignment(ColDescription, Qt::AlignCenter);
    header->setTextAlignment(ColPattern, Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextAlignment(ColRemark, Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setHeaderItem(header);
    m_list->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_list->setColumnWidth(ColDescription, 150);
    m_list->setColumnWidth(ColPattern, 450);
    m_list->setColumnWidth(ColRemark, 450);
    // Whole rows are selected, and a cell too narrow for its text shows it whole as a tip.
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);

    for (const Row& row : rows()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(ColDescription, tr(row.description));
        item->setTextAlignment(ColDescription, Qt::AlignCenter);
        item->setText(ColPattern, QString::fromUtf16(row.pattern));
        item->setText(ColRemark, tr(row.remark));
        for (int c = 0; c < 3; ++c)
            item->setToolTip(c, item->text(c));
    }
    // Column 1 as wide as its widest pattern, whatever its initial width (every pattern is wider than
    // the heading, which the view also measures).
    m_list->resizeColumnToContents(ColPattern);
    m_list->clearSelection();
    m_list->setCurrentItem(nullptr);

    ArrangeControls(true);
    ArrangeControls(false);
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

void CUIRegExpress::takeRow(QTreeWidgetItem* item)
{
    m_result = item->text(ColPattern);
    m_hasResult = true;
}

void CUIRegExpress::OnOK()
{
    // The selected row is taken; with none selected the dialog closes without a result, so the pattern
    // edit keeps what it had.
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (!selected.isEmpty())
        takeRow(selected.front());
    accept();
}

void CUIRegExpress::OnDblclkList(QTreeWidgetItem* item)
{
    if (!item)
        return;
    takeRow(item);
    accept();
}
