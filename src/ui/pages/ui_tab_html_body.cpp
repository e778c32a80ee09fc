#include "ui/pages/ui_tab_html_body.h"

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <new>
#include <system_error>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QtMath>

#include "platform/net/charset_sniffing.h"
#include "platform/ui/anchor_layout.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/message_box.h"
#include "platform/ui/queued_call.h"
#include "platform/ui/translation.h"
#include "regex/regexp_strategy.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"
#include "ui/pages/body_search.h"
#include "ui/pages/line_number_gutter.h"
#include "ui/pages/search_progress_row.h"
#include "ui/pages/ui_reg_express.h"

using platform::ui::controlById;

namespace {

bool isOutOfMemory(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return true;
    } catch (...) {
        return false;
    }
}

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
        AnchoredControl{res::IDC_BODY_SEARCH_ROW, Anchor::StretchRight},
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
    // The worker reports to this object and reads m_searchText: it ends before either goes.
    m_search.reset();
}

void CUITabHtmlBody::Create(QWidget* parent)
{
    setParent(parent);
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_HTML_BODY))
        // The body text carries the line-number gutter and the highlighting.
        .replaceControl(
            res::IDC_BODY_TEXT,
            [](QWidget* host, const platform::ui::ControlTemplate&) { return new BodyTextEdit(host); })
        .replaceControl(res::IDC_BODY_SEARCH_ROW,
                        [](QWidget* host, const platform::ui::ControlTemplate&) {
                            return new SearchProgressRow(tr("停止"), host);
                        })
        .build(this);
    DoDataExchange();

    setUpText(controlById<BodyTextEdit>(this, res::IDC_BODY_TEXT),
              {res::IDC_BODY_CLEAR, res::IDC_BODY_COPY, res::IDC_BODY_SAVEAS});
    const auto button = [this](int id) { return controlById<QPushButton>(this, id); };
    connect(button(res::IDC_BODY_SEARCH), &QPushButton::clicked, this, &CUITabHtmlBody::OnSearch);
    connect(button(res::IDC_BODY_EXTRACT), &QPushButton::clicked, this, &CUITabHtmlBody::OnExtract);
    connect(button(res::IDC_BODY_COMMON), &QPushButton::clicked, this, &CUITabHtmlBody::OnRegExpress);
    connect(m_charsetCombo, &QComboBox::activated, this, &CUITabHtmlBody::charsetChosen);
    connect(m_searchRow, &SearchProgressRow::stopClicked, this, &CUITabHtmlBody::OnStopSearch);
    m_searchTicker.setInterval(100);
    connect(&m_searchTicker, &QTimer::timeout, this, &CUITabHtmlBody::OnSearchTick);
    // Only while the focus is on the page, so the other pages and the main dialog keep the keys.
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, this, &CUITabHtmlBody::OnFindNext);
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this, nullptr, nullptr,
                          Qt::WidgetWithChildrenShortcut),
            &QShortcut::activated, this, &CUITabHtmlBody::OnFindPrevious);
    // The Enter key is taken before the control that has the focus sees it (PreTranslateMessage).
    qApp->installEventFilter(this);
    OnInitDialog();
}

QString CUITabHtmlBody::engineName() const
{
    return m_engineCombo->currentText();
}

QString CUITabHtmlBody::patternText() const
{
    return m_patternEdit->text();
}

void CUITabHtmlBody::restoreSearchChoice(const QString& engine, const QString& pattern)
{
    const int entry = m_engineCombo->findText(engine);
    if (entry >= 0)
        m_engineCombo->setCurrentIndex(entry);
    m_patternEdit->setText(pattern);
}

void CUITabHtmlBody::DoDataExchange()
{
    m_patternEdit = controlById<QLineEdit>(this, res::IDC_BODY_PATTERN);
    m_engineCombo = controlById<QComboBox>(this, res::IDC_BODY_ENGINE);
    m_countEdit = controlById<QLineEdit>(this, res::IDC_BODY_COUNT);
    m_charsetCombo = controlById<QComboBox>(this, res::IDC_BODY_CHARSET);
    m_searchRow = controlById<SearchProgressRow>(this, res::IDC_BODY_SEARCH_ROW);
}

void CUITabHtmlBody::OnInitDialog()
{
    InstallLineNumberGutter(textEdit());

    // The engines' names are names, the same in every language.
    m_engineCombo->insertItem(0, QStringLiteral("Boost"), kEngineBoost);
    m_engineCombo->insertItem(1, QStringLiteral("MFC ATL"), kEngineATL);
    m_engineCombo->setCurrentIndex(0);
    m_engineCombo->setItemData(0, tr("Boost.Xpressive：收集每个完整的匹配，不区分大小写。"), Qt::ToolTipRole);
    m_engineCombo->setItemData(1, tr("Tolvane 自己的花括号捕获写法：区分大小写，只收集 {…} 捕获到的内容。"),
                               Qt::ToolTipRole);
    m_engineCombo->setToolTip(tr("搜索用的正则表达式引擎。Boost 收集每个完整的匹配；MFC ATL 是 Tolvane "
                                 "自己的花括号捕获写法，只收集 {…} 捕获到的内容。"));
    m_patternEdit->setToolTip(tr("要在正文中查找的正则表达式。按回车或“搜索”开始；找到的内容会被高亮，"
                                 "F3 和 Shift+F3 在高亮之间跳转。"));
    controlById<QPushButton>(this, res::IDC_BODY_COMMON)
        ->setToolTip(tr("从现成的和自己添加的正则表达式中选一个，按所选引擎的写法填入搜索内容框。"));
    // Each entry carries the encoding's name; "自动" carries none.
    m_charsetCombo->addItem(tr("自动"), QString());
    for (const std::string& name : tolvane::net::chosenEncodings())
        m_charsetCombo->addItem(QString::fromStdString(name), QString::fromStdString(name));
    m_charsetCombo->setCurrentIndex(0);
    // The label has room for longer words than "编码："; it keeps to the choice it names.
    controlById<QLabel>(this, res::IDC_BODY_CHARSET_LABEL)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // As wide as the page's own command buttons.
    m_searchRow->setStopWidth(controlById<QWidget>(this, res::IDC_BODY_COPY)->width());
    ArrangeControls(true);
    ArrangeControls(false);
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
    // Keys for another window (a menu or a dialog opened from the page) are that window's.
    const auto* target = qobject_cast<QWidget*>(receiver);
    if (!target || target->window() != window())
        return false;
    // The focus decides: key events travel on to the parents of the control that has it, and the page
    // must see each press once, on whichever widget it arrives first.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == this || isAncestorOf(focus)))
        return false;
    // Enter on the charset choice confirms the charset picked with the arrow keys, which is already
    // being decoded: a search started there would run on the text about to be replaced.
    if (focus == m_charsetCombo)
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

QTextCharFormat CUITabHtmlBody::currentMatchFormat()
{
    QTextCharFormat format;
    format.setForeground(QColor(0, 0, 0));
    format.setBackground(QColor(255, 150, 0));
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

void CUITabHtmlBody::showCharsetChoice(const std::string& encoding)
{
    m_charsetCombo->setCurrentIndex(std::max(0, m_charsetCombo->findData(QString::fromStdString(encoding))));
}

void CUITabHtmlBody::setCharsetChoiceEnabled(bool enabled)
{
    // A window closed before its pages were made has no choice to enable.
    if (m_charsetCombo)
        m_charsetCombo->setEnabled(enabled);
}

void CUITabHtmlBody::OnSearch()
{
    // A press while a search runs is not kept for later either.
    if (m_search)
        return;
    const QString pattern = m_patternEdit->text();
    const int selected = m_engineCombo->currentIndex();
    const int engineValue = selected < 0 ? -1 : m_engineCombo->itemData(selected).toInt();
    if (!RunSearch(pattern, engineValue)) {
        platform::ui::messageBox(tr(kSearchError), this);
        emit searchFinished();
    }
}

bool CUITabHtmlBody::RunSearch(const QString& pattern, int engineValue)
{
    const auto refuse = [this] {
        ClearResults();
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
        emit searchFinished();
        return true;
    };
    try {
        std::unique_ptr<CRegExpStrategyInterface> strategy = CreateRegExpStrategy(engineValue);
        // Also lets go of the text the last search's items pointed into.
        m_items = MatchResultList();
        m_searchRow->showResult(QString());
        if (!strategy) {
            FinishSearch(BodySearchOutcome{}, StopReason::None);
            return true;
        }
        readSearchText();
        m_stopReason = StopReason::None;
        const std::uint64_t serial = ++m_searchSerial;
        m_search = std::make_unique<BodySearchTask>(
            std::move(strategy), pattern.toStdU16String(), m_searchText,
            [this, serial] { platform::ui::queueCall(this, [this, serial] { OnSearchDone(serial); }); });
        m_searchClock.start();
        m_searchTicker.start();
        return true;
    } catch (const std::bad_alloc&) {
        // The body's text for the search could not be had.
        return refuse();
    } catch (const std::system_error&) {
        // No thread for the search: the system is out of memory for its stack.
        return refuse();
    } catch (...) {
        return false;
    }
}

std::u16string_view CUITabHtmlBody::searchedText() const
{
    return m_items.source() ? std::u16string_view(*m_items.source()) : std::u16string_view(m_searchedBase);
}

void CUITabHtmlBody::forgetReadSearchText() const
{
    if (m_searchText.file)
        m_searchText.file->forgetReadPages();
}

void CUITabHtmlBody::readSearchText()
{
    if (m_searchText.text && textEdit()->textRevision() == m_searchRevision)
        return;
    // The last search's text goes first: two copies of a large body would be held at once otherwise.
    m_searchText = SearchText();
    m_searchText = copyPageForSearch(*textEdit());
    m_searchRevision = textEdit()->textRevision();
}

void CUITabHtmlBody::OnSearchTick()
{
    if (!m_search)
        return;
    if (m_stopReason == StopReason::None && textEdit()->textRevision() != m_searchRevision) {
        m_stopReason = StopReason::TextChanged;
        m_search->cancel();
    }
    const qint64 elapsed = m_searchClock.elapsed();
    if (elapsed < kBusyDelayMs)
        return;
    m_searchRow->showRunning(tr("搜索中 %1 秒").arg(double(elapsed) / 1000.0, 0, 'f', 1));
    setSearchCommandsEnabled(false);
}

void CUITabHtmlBody::setSearchCommandsEnabled(bool enabled)
{
    controlById<QPushButton>(this, res::IDC_BODY_SEARCH)->setEnabled(enabled);
    controlById<QPushButton>(this, res::IDC_BODY_EXTRACT)->setEnabled(enabled);
}

void CUITabHtmlBody::OnStopSearch()
{
    if (!m_search)
        return;
    if (m_stopReason == StopReason::None)
        m_stopReason = StopReason::User;
    m_search->cancel();
    m_searchRow->disableStop();
}

void CUITabHtmlBody::StopSearchAndWait()
{
    if (!m_search)
        return;
    OnStopSearch();
    m_search->join();
    // Shown now; the worker's own report then finds no search to end.
    OnSearchDone(m_searchSerial);
}

void CUITabHtmlBody::OnSearchDone(std::uint64_t serial)
{
    if (!m_search || serial != m_searchSerial)
        return;
    m_search->join();
    const std::unique_ptr<BodySearchTask> task = std::move(m_search);
    m_searchTicker.stop();
    m_searchRow->showResult(QString());
    setSearchCommandsEnabled(true);
    // A change just before the end that the ticker had no turn to see.
    StopReason stop = m_stopReason;
    if (stop == StopReason::None && textEdit()->textRevision() != m_searchRevision)
        stop = StopReason::TextChanged;
    FinishSearch(std::move(task->outcome), stop);
}

void CUITabHtmlBody::FinishSearch(BodySearchOutcome outcome, StopReason stop)
{
    if (!ShowOutcome(std::move(outcome), stop))
        platform::ui::messageBox(tr(kSearchError), this);
    if (m_items.source() != m_searchText.text)
        m_searchText = SearchText();
    emit searchFinished();
}

bool CUITabHtmlBody::ShowOutcome(BodySearchOutcome outcome, StopReason stop)
{
    try {
        // What a stopped search found is no answer to its pattern, and what a search of a text since
        // changed found belongs to no text on the page: neither leaves anything behind.
        if (stop != StopReason::None || outcome.end == SearchEnd::Cancelled) {
            ClearResults();
            m_searchRow->showResult(stop == StopReason::TextChanged ? tr("正文已改变，搜索已停止")
                                                                    : tr("搜索已停止"));
            return true;
        }
        if (outcome.end == SearchEnd::TooComplex) {
            ClearResults();
            platform::ui::messageBox(tr("正则表达式对这段内容过于复杂，无法完成搜索！"), this);
            return true;
        }
        if (outcome.end == SearchEnd::OutOfMemory || isOutOfMemory(outcome.searchError) ||
            isOutOfMemory(outcome.highlightError))
            throw std::bad_alloc();

        // The list takes whatever the strategy appended, whatever the outcome.
        m_items = std::move(outcome.found);
        m_searchedBase = std::move(outcome.baseElement);
        // A search that leaves no items leaves no count or highlighting of an earlier one either.
        if (m_items.empty())
            ClearResults();
        if (outcome.searchError)
            std::rethrow_exception(outcome.searchError);
        if (!outcome.searched) {
            if (outcome.refusal) {
                const QString pattern = QString::fromStdU16String(outcome.pattern);
                platform::ui::messageBox(RefusalMessage(*outcome.refusal, pattern), this);
                PointAtMistake(outcome.refusal->position, pattern);
            } else {
                platform::ui::messageBox(tr(kSearchFailed), this);
            }
        } else if (m_items.empty()) {
            platform::ui::messageBox(tr(kNothingFound), this);
        } else {
            m_countEdit->setText(QString::asprintf("%d", static_cast<int>(m_items.size())));
            if (outcome.highlightError)
                std::rethrow_exception(outcome.highlightError);
            textEdit()->setHighlights(std::move(outcome.ranges), highlightFormat());
            textEdit()->setTextCursor(QTextCursor(textEdit()->document()));
        }
        return true;
    } catch (const std::bad_alloc&) {
        // A part of the matches would pass for all of them: the search leaves nothing behind, and the
        // memory its list held is free again before the message needs some.
        outcome = BodySearchOutcome();
        ClearResults();
        platform::ui::messageBox(platform::ui::outOfMemoryText(), this);
        return true;
    } catch (...) {
        return false;
    }
}

QString CUITabHtmlBody::RefusalMessage(const SearchError& refusal, const QString& pattern)
{
    QString message = tr(kSearchFailed);
    if (refusal.reason)
        message += u'\n' + QCoreApplication::translate(kPatternErrorContext, refusal.reason);
    if (refusal.position != SearchError::kNoPosition) {
        // Counted in characters, as the user sees them: a character beyond the BMP is one, not two units.
        const auto units = static_cast<qsizetype>(std::min<std::size_t>(refusal.position, pattern.size()));
        const qsizetype characters = QStringView(pattern).first(units).toUcs4().size();
        message +=
            u'\n' +
            QCoreApplication::translate(kPatternErrorContext, SearchErrorPositionText()).arg(characters + 1);
    }
    return message;
}

void CUITabHtmlBody::PointAtMistake(std::size_t position, const QString& pattern)
{
    // Only the pattern that was refused: the box may have been changed while the search ran.
    if (position == SearchError::kNoPosition || m_patternEdit->text() != pattern)
        return;
    m_patternEdit->setFocus(Qt::OtherFocusReason);
    const auto at = static_cast<qsizetype>(std::min<std::size_t>(position, pattern.size()));
    if (at == pattern.size()) {
        // The pattern ended too soon: the caret at its end, where the missing part goes.
        m_patternEdit->setCursorPosition(static_cast<int>(at));
        return;
    }
    const int length = QChar::isHighSurrogate(pattern.at(at).unicode()) && at + 1 < pattern.size() ? 2 : 1;
    m_patternEdit->setSelection(static_cast<int>(at), length);
}

void CUITabHtmlBody::OnFindNext()
{
    selectHighlight(true);
}

void CUITabHtmlBody::OnFindPrevious()
{
    selectHighlight(false);
}

void CUITabHtmlBody::selectHighlight(bool forward)
{
    BodyTextEdit* const body = textEdit();
    const std::vector<HighlightRange> ranges = body->highlights();
    if (ranges.empty())
        return;
    // The ranges are in page positions, the cursor in document positions: a long line is shown in
    // segments, and the breaks between them are no part of the page text.
    const QTextCursor current = body->textCursor();
    const int from = body->pagePosition(current.selectionStart());
    // The ranges are sorted and apart: the next one starts after the selection's start, the previous one
    // before it, so a selected stretch is stepped over either way.
    auto chosen = forward ? std::upper_bound(ranges.begin(), ranges.end(), from,
                                             [](int at, const HighlightRange& r) { return at < r.start; })
                          : std::lower_bound(ranges.begin(), ranges.end(), from,
                                             [](const HighlightRange& r, int at) { return r.start < at; });
    if (forward && !current.hasSelection() && chosen != ranges.begin() && std::prev(chosen)->start == from)
        chosen = std::prev(chosen); // the caret stands at a stretch's start: that one is next
    if (forward) {
        if (chosen == ranges.end())
            chosen = ranges.begin();
    } else {
        chosen = chosen == ranges.begin() ? std::prev(ranges.end()) : std::prev(chosen);
    }
    // A stretch that starts where a segment does starts after the break in front of the segment.
    int start = body->documentPosition(chosen->start);
    if (const QTextBlock block = body->document()->findBlock(start);
        start == block.position() + block.length() - 1 && block.next().isValid() &&
        body->isContinuation(block.next()))
        ++start;
    QTextCursor select(body->document());
    select.setPosition(start);
    select.setPosition(body->documentPosition(chosen->start + chosen->length), QTextCursor::KeepAnchor);
    body->setTextCursor(select);
    body->markSelectionAsCurrentMatch(currentMatchFormat());
    body->ensureCursorVisible();
}

int CUITabHtmlBody::heightLackingForLines(int lines)
{
    // A hidden page lays its controls out when it is shown; measured now, they are laid out for now.
    ArrangeControls(false);
    const BodyTextEdit* edit = textEdit();
    const int lineHeight = qCeil(QFontMetricsF(edit->font()).lineSpacing());
    const int margins = 2 * qCeil(edit->document()->documentMargin());
    const int room =
        edit->height() - 2 * edit->frameWidth() - edit->horizontalScrollBar()->sizeHint().height() - margins;
    return lines * lineHeight - room;
}

void CUITabHtmlBody::ForgetSearchDisplay()
{
    m_countEdit->clear();
    textEdit()->setHighlights({}, highlightFormat());
    // A running search keeps its time and Stop; the new text will stop it and say so.
    if (!m_search)
        m_searchRow->showResult(QString());
}

void CUITabHtmlBody::ClearResults()
{
    m_items.clear();
    m_countEdit->setText(QStringLiteral("0"));
    textEdit()->setHighlights({}, highlightFormat());
}

void CUITabHtmlBody::OnRegExpress()
{
    // The dialog hands back the form for the engine chosen here.
    const int selected = m_engineCombo->currentIndex();
    const int engineValue = selected < 0 ? kEngineBoost : m_engineCombo->itemData(selected).toInt();
    CUIRegExpress dialog(engineValue, m_patternEdit->text(), window(), m_patternStore);
    if (dialog.exec() == QDialog::Accepted && dialog.HasResult())
        m_patternEdit->setText(dialog.GetResult());
}

void CUITabHtmlBody::OnExtract()
{
    if (m_search)
        return;
    emit extractRequested();
}
