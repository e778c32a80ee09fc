#include "ui/pages/ui_tab_html_body.h"

#include <array>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>

#include "platform/net/charset_sniffing.h"
#include "platform/ui/anchor_layout.h"
#include "platform/ui/command_event.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "regex/regexp_strategy.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/body_search.h"
#include "ui/pages/line_number_gutter.h"
#include "ui/pages/ui_reg_express.h"

using platform::ui::controlById;

namespace {

platform::ui::AnchorLayout& pageLayout()
{
    using platform::ui::Anchor;
    using platform::ui::AnchoredControl;
    static constexpr std::array kTable{
        AnchoredControl{res::IDC_BODY_PATTERN, Anchor::StretchRight},
        AnchoredControl{res::IDC_BODY_COMMON, Anchor::FollowRight},
        AnchoredControl{res::IDC_BODY_SEARCH, Anchor::FollowRight},
        AnchoredControl{res::IDC_BODY_EXTRACT, Anchor::FollowRight},
        AnchoredControl{res::IDC_BODY_CHARSET_LABEL, Anchor::FollowRight},
        AnchoredControl{res::IDC_BODY_CHARSET, Anchor::FollowRight},
        AnchoredControl{res::IDC_BODY_TEXT, Anchor::StretchRightDown},
    };
    static platform::ui::AnchorLayout layout{kTable};
    return layout;
}

} // namespace

CUITabHtmlBody::CUITabHtmlBody() : TextPage(pageLayout()) {}

CUITabHtmlBody::~CUITabHtmlBody()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool CUITabHtmlBody::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY))
        // The body text carries the line-number gutter and the highlighting.
        .replaceControl(
            res::IDC_BODY_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new BodyTextEdit(host); })
        .build(this);
    DoDataExchange();

    setUpText(m_richEdit, {res::IDC_BODY_CLEAR, res::IDC_BODY_COPY, res::IDC_BODY_SAVEAS});
    const auto button = [this](int id) { return controlById<QPushButton>(this, id); };
    connect(button(res::IDC_BODY_SEARCH), &QPushButton::clicked, this, &CUITabHtmlBody::OnSearch);
    connect(button(res::IDC_BODY_EXTRACT), &QPushButton::clicked, this, &CUITabHtmlBody::OnExtract);
    connect(button(res::IDC_BODY_COMMON), &QPushButton::clicked, this, &CUITabHtmlBody::OnRegExpress);
    connect(m_charsetCombo, &QComboBox::activated, this, &CUITabHtmlBody::charsetChosen);
    // The Enter key is taken before the control that has the focus sees it (PreTranslateMessage).
    qApp->installEventFilter(this);
    return OnInitDialog();
}

void CUITabHtmlBody::DoDataExchange()
{
    m_richEdit = controlById<BodyTextEdit>(this, res::IDC_BODY_TEXT);
    m_patternEdit = controlById<QLineEdit>(this, res::IDC_BODY_PATTERN);
    m_engineCombo = controlById<QComboBox>(this, res::IDC_BODY_ENGINE);
    m_countEdit = controlById<QLineEdit>(this, res::IDC_BODY_COUNT);
    m_charsetCombo = controlById<QComboBox>(this, res::IDC_BODY_CHARSET);
}

bool CUITabHtmlBody::OnInitDialog()
{
    InstallLineNumberGutter(m_richEdit);

    m_engineCombo->insertItem(0, QStringLiteral("Boost"), kEngineBoost);
    m_engineCombo->insertItem(1, QStringLiteral("MFC ATL"), kEngineATL);
    m_engineCombo->setCurrentIndex(0);
    // Each entry carries the encoding's name; "自动" carries none.
    m_charsetCombo->addItem(tr("自动"), QString());
    for (const std::string& name : tolvane::net::chosenEncodings())
        m_charsetCombo->addItem(QString::fromStdString(name), QString::fromStdString(name));
    m_charsetCombo->setCurrentIndex(0);
    ArrangeControls(true);
    ArrangeControls(false);
    return true;
}

bool CUITabHtmlBody::eventFilter(QObject* watched, QEvent* event)
{
    if (PreTranslateMessage(watched, event))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CUITabHtmlBody::PreTranslateMessage(QObject* receiver, QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The focus decides: key events travel on to the parents of the control that has it, and the page
    // must see each press once, on whichever widget it arrives first.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == this || isAncestorOf(focus)) || !qobject_cast<QWidget*>(receiver))
        return false;
    // One press, one search: the release and the keyboard's repeats are swallowed.
    if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
        OnSearch();
    return true;
}

QTextCharFormat CUITabHtmlBody::highlightFormat()
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    format.setForeground(QColor(0, 0, 0));
    format.setBackground(QColor(116, 208, 241));
    return format;
}

std::string CUITabHtmlBody::chosenEncoding() const
{
    return m_charsetCombo->currentData().toString().toStdString();
}

void CUITabHtmlBody::resetCharsetChoice()
{
    m_charsetCombo->setCurrentIndex(0);
}

void CUITabHtmlBody::OnSearch()
{
    const QString pattern = m_patternEdit->text();
    const int selected = m_engineCombo->currentIndex();
    const int engineValue = selected < 0 ? -1 : m_engineCombo->itemData(selected).toInt();
    if (!RunSearch(pattern, engineValue))
        platform::ui::messageBox(QString::fromUtf16(kSearchError));
}

bool CUITabHtmlBody::RunSearch(const QString& pattern, int engineValue)
{
    try {
        const std::unique_ptr<CRegExpStrategyInterface> strategy = CreateRegExpStrategy(engineValue);
        const std::u16string patternText = pattern.toStdU16String();
        m_richEdit->readTextWithoutHolding(m_searchText);
        const quint64 revision = m_richEdit->textRevision();
        m_items.clear();

        // The list takes whatever the strategy appended, whatever the outcome.
        BodySearchOutcome outcome;
        if (strategy)
            outcome = RunBodySearch(*strategy, patternText, m_searchText);
        m_items = std::move(outcome.found);
        if (outcome.searchError)
            std::rethrow_exception(outcome.searchError);

        if (!outcome.searched) {
            platform::ui::messageBox(QString::fromUtf16(kSearchFailed));
        } else if (m_items.empty()) {
            platform::ui::messageBox(QString::fromUtf16(kNothingFound));
        } else {
            m_countEdit->setText(QString::asprintf("%d", static_cast<int>(m_items.size())));
            if (outcome.highlightError)
                std::rethrow_exception(outcome.highlightError);
            // The window kept running during the search: a body still arriving may have grown since.
            if (m_richEdit->textRevision() != revision) {
                m_richEdit->readText(m_searchText);
                outcome.ranges = FindHighlightRanges(m_searchText, m_items);
            }
            m_richEdit->setHighlights(std::move(outcome.ranges), highlightFormat());
            m_richEdit->setTextCursor(QTextCursor(m_richEdit->document()));
        }
        return true;
    } catch (...) {
        return false;
    }
}

void CUITabHtmlBody::OnRegExpress()
{
    CUIRegExpress dialog(window());
    if (dialog.exec() == QDialog::Accepted && dialog.HasResult())
        m_patternEdit->setText(dialog.GetResult());
}

void CUITabHtmlBody::OnExtract()
{
    platform::ui::sendCommand(res::ID_MAIN_COMMAND);
}
