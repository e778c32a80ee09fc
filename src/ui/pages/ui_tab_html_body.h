#pragma once

#include <string>

#include <QTextCharFormat>

#include "regex/match_result_list.h"
#include "ui/pages/body_text_edit.h"
#include "ui/pages/text_page.h"

class QComboBox;
class QLineEdit;

// The second tab page, "HTML 内容": the decoded response body, the search over it with one of two engines,
// the match count, and the extracted item list that the search fills.
class CUITabHtmlBody : public TextPage
{
    Q_OBJECT
public:
    CUITabHtmlBody();
    ~CUITabHtmlBody() override;

    // Creates the page's controls from dialog 130 as a hidden child of `parent`.
    bool Create(QWidget* parent);
    BodyTextEdit* richEdit() const { return m_richEdit; }
    // The match texts of the last search, in text order; read by the main dialog's commands.
    const MatchResultList& extractedItems() const { return m_items; }

    // The three messages of a search, untranslated.
    static constexpr const char* kSearchFailed =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "正则表达式搜索失败，请检查表达式是否正确！");
    static constexpr const char* kNothingFound =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "找不到匹配的结果，请检查表达式是否正确！");
    static constexpr const char* kSearchError =
        QT_TRANSLATE_NOOP("CUITabHtmlBody", "搜索失败，请检查正则表达式是否正确！");

    // Bold, black on RGB(116, 208, 241).
    static QTextCharFormat highlightFormat();

    // The charset the user chose for the body: an encoding's name, or empty for "自动" (the response's
    // own, as found when it arrived).
    std::string chosenEncoding() const;
    // Back to "自动", without a charsetChosen signal: a new response is read by its own charset.
    void resetCharsetChoice();

signals:
    // The user chose a charset for the body.
    void charsetChosen();

public slots:
    void OnSearch();
    // F3 and Shift+F3: select the next or the previous highlighted stretch of the body after (before) the
    // selection or the caret, from the other end when there is none, and scroll it into view.
    void OnFindNext();
    void OnFindPrevious();
    // Neither searches nor reads the body: the main dialog appends the list the last search left
    // (command 32771).
    void OnExtract();
    void OnRegExpress();

protected:
    void DoDataExchange();
    bool OnInitDialog();
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter anywhere on the page runs Search, once per press; the key's events go no further, so no
    // line break is typed and no button is pressed. True when it took the event.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);

    // Search with the pattern and the engine value given: false only when an exception ended it.
    bool RunSearch(const QString& pattern, int engineValue);
    void selectHighlight(bool forward);

public:
    MatchResultList m_items;             // the extracted item list
    BodyTextEdit* m_richEdit = nullptr;  // 1016
    QLineEdit* m_patternEdit = nullptr;  // 1006
    QComboBox* m_engineCombo = nullptr;  // 1011
    QLineEdit* m_countEdit = nullptr;    // 1015
    QComboBox* m_charsetCombo = nullptr; // 1012

private:
    std::u16string m_searchText; // the text of the latest search
};
