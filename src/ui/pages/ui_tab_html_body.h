#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QElapsedTimer>
#include <QTextCharFormat>
#include <QTimer>

#include "regex/match_result_list.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/search_text.h"
#include "ui/pages/text_page.h"

class BodySearchTask;
struct BodySearchOutcome;
class QComboBox;
class QLineEdit;
class QSettings;
class SearchProgressRow;
struct SearchError;

// The second tab page, "HTML 内容": the decoded response body, the search over it with one of two engines,
// the match count, and the extracted item list that the search fills.
//
// A search runs on a worker thread while the window goes on taking input. One that takes longer than
// kBusyDelayMs shows a row beside the page's commands with the time it has run and a Stop button.
// The body text stays editable meanwhile; any change of it (typing, Clear, a fetch) stops the search,
// since what it would find belongs to a text the page no longer shows.
class CUITabHtmlBody : public TextPage
{
    Q_OBJECT
public:
    CUITabHtmlBody();
    ~CUITabHtmlBody() override;

    // Creates the page's controls from dialog 130 as a hidden child of `parent`.
    void Create(QWidget* parent);
    BodyTextEdit* textEdit() const { return static_cast<BodyTextEdit*>(TextPage::textEdit()); }
    // The match texts of the last search, in text order; read by the main dialog when Extract or the
    // download button asks for them. Empty while a search runs.
    const MatchResultList& extractedItems() const { return m_items; }
    // What the hand-off reads the page's <base href> from: the body text as the search of the extracted
    // items read it, or, once the items were copied out of it, the stretch of it that holds the base (see
    // tolvane::handoff::baseElement).
    std::u16string_view searchedText() const;
    // After the items or the searched text were read all over (Extract, the hand-off): a large text's
    // pages go back to the system, which reads them from their file again when they are needed.
    void forgetReadSearchText() const;

    // The three messages of a search, untranslated.
    static constexpr const char* kSearchFailed =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "正则表达式搜索失败，请检查表达式是否正确！");
    static constexpr const char* kNothingFound =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "找不到匹配的结果，请检查表达式是否正确！");
    static constexpr const char* kSearchError =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "搜索失败，请检查正则表达式是否正确！");

    // A search that runs longer than this shows that it runs.
    static constexpr int kBusyDelayMs = 300;

    // Bold, black on RGB(116, 208, 241).
    static QTextCharFormat highlightFormat();
    // The highlighted stretch F3 and Shift+F3 stepped to, while it stays selected: black on orange, far
    // from the highlighting's light blue and from light and dark pages alike.
    static QTextCharFormat currentMatchFormat();

    // The charset the user chose for the body: an encoding's name, or empty for "自动" (the response's
    // own, as found when it arrived).
    std::string chosenEncoding() const;
    // Back to "自动", without a charsetChosen signal: a new response is read by its own charset.
    void resetCharsetChoice();
    // Shows `encoding` as the choice (empty: "自动"), without a charsetChosen signal.
    void showCharsetChoice(const std::string& encoding);
    // The choice is off while a fetch brings a new body.
    void setCharsetChoiceEnabled(bool enabled);

    // How many pixels taller the page must be to show `lines` whole lines of its text, a horizontal scroll
    // bar included (negative when it shows more).
    int heightLackingForLines(int lines);

    // The window is about to put another text in (a fetch's body, or the body decoded by another
    // charset): the count, the highlighting and the last search's note describe the text going out and
    // go with it. The extracted item list stays: Extract and the download button still hand it over.
    void ForgetSearchDisplay();

    // The chosen engine's name ("Boost", "MFC ATL") and the pattern box's text: what the window keeps
    // between runs.
    QString engineName() const;
    QString patternText() const;
    // Chooses the engine named `engine` (a name the page does not offer leaves the choice as it is) and
    // puts `pattern` into the pattern box.
    void restoreSearchChoice(const QString& engine, const QString& pattern);

    // Where the common patterns dialog keeps the user's own patterns (the window's settings file); none
    // (the default): they last as long as the dialog.
    void setPatternStore(QSettings* store) { m_patternStore = store; }

    bool isSearching() const { return m_search != nullptr; }
    // Stops the running search, if any, waits for its worker (a fraction of a second) and shows the page
    // as after Stop; for leaving the window.
    void StopSearchAndWait();

public slots:
    // Starts a search; while one runs it does nothing.
    void OnSearch();
    // Stop of the running search: the page shows the search stopped once its worker has ended.
    void OnStopSearch();
    // F3 and Shift+F3: select the next or the previous highlighted stretch of the body after (before) the
    // selection or the caret, from the other end when there is none, and scroll it into view.
    void OnFindNext();
    void OnFindPrevious();
    // Neither searches nor reads the body: asks for the list the last search left to be appended to the
    // extracted content page. Nothing while a search runs.
    void OnExtract();
    void OnRegExpress();

signals:
    // The user chose a charset for the body.
    void charsetChosen();
    // Once per search, when the page shows its outcome (after the message box, if any).
    void searchFinished();
    // Extract: the extracted items are to go to the extracted content page.
    void extractRequested();

protected:
    void DoDataExchange();
    void OnInitDialog();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter anywhere on the page runs Search, once per press; the key's events go no further, so no
    // line break is typed and no button is pressed. True when it took the event.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Starts a search with the pattern and the engine value given: false only when an exception
    // prevented it.
    bool RunSearch(const QString& pattern, int engineValue);

private:
    // The message for a pattern the engine refused: the search's own sentence first, then what is wrong
    // and at which character.
    static QString RefusalMessage(const SearchError& refusal, const QString& pattern);
    // Selects the refused place in the pattern box (the caret at its end when the pattern ended too
    // soon) and gives the box the focus, so the user can mend it; nothing when the box has changed.
    void PointAtMistake(std::size_t position, const QString& pattern);

    enum class StopReason
    {
        None,
        User,        // Stop, Escape, the window closed
        TextChanged, // the body text changed under the search
    };

    void selectHighlight(bool forward);
    void OnSearchTick();
    void OnSearchDone(std::uint64_t serial);
    // Shows `outcome` and reports the search finished.
    void FinishSearch(BodySearchOutcome outcome, StopReason stop);
    // Count, highlighting, list and message as the outcome says; false when an exception ended it.
    bool ShowOutcome(BodySearchOutcome outcome, StopReason stop);
    // Count 0, no highlighting, an empty list.
    void ClearResults();
    // The body text for a search, in m_searchText.
    void readSearchText();
    // Search and Extract can do nothing while a search runs.
    void setSearchCommandsEnabled(bool enabled);

    MatchResultList m_items;                  // the extracted item list
    std::u16string m_searchedBase;            // searchedText() once the items were copied out
    QLineEdit* m_patternEdit = nullptr;       // 1006
    QComboBox* m_engineCombo = nullptr;       // 1011
    QLineEdit* m_countEdit = nullptr;         // 1015
    QComboBox* m_charsetCombo = nullptr;      // 1012
    SearchProgressRow* m_searchRow = nullptr; // 1014
    QSettings* m_patternStore = nullptr;

    // The body text as the latest search read it, which the worker reads and the items may point into. It
    // is as large as the page, so it is kept after the search only while the items point into it; the next
    // search then reads the body again only when it has changed since.
    SearchText m_searchText;
    std::unique_ptr<BodySearchTask> m_search; // the running search, if any
    std::uint64_t m_searchSerial = 0;
    quint64 m_searchRevision = 0; // the body text's revision the search read
    StopReason m_stopReason = StopReason::None;
    QElapsedTimer m_searchClock;
    QTimer m_searchTicker; // while a search runs: its time, and whether its text changed
};
