#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>

#include "handoff/aria2_handoff.h"
#include "ui/main/fetch_task.h"
#include "ui/main/text_drop_target.h"
#include "ui/main/window_modes.h"
#include "ui/pages/ui_tab_html_body.h"
#include "ui/pages/ui_tab_html_head.h"
#include "ui/pages/ui_tab_source_list.h"

class KeptBody;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QShortcutEvent;
class SettingsStore;
class UrlHistoryBox;

namespace platform::ui {
class TabControl;
}

// The program's only top-level window (dialog 102): the URL box with its buttons, the progress bar, the
// two window-mode check boxes and the tab control with the three pages. It holds the pages and connects
// what they ask for, and takes text dropped on it from other programs.
class CTolvaneDlg : public QDialog, public TBTextTarget
{
    Q_OBJECT
public:
    // With `settings`, the window starts as the user left it (see restoreSettings) and keeps its URL
    // history there; without, it starts as built and remembers nothing.
    explicit CTolvaneDlg(SettingsStore* settings = nullptr, QWidget* parent = nullptr);
    ~CTolvaneDlg() override;

    // The default URL at start: a bare host name; the fetch adds the scheme.
    static constexpr const char16_t* kDefaultUrl = u"www.example.com";

    CUITabHtmlHead& headerPage() { return m_tabHtmlHead; }
    CUITabHtmlBody& bodyPage() { return m_tabHtmlBody; }
    CUITabSourceList& extractedPage() { return m_tabSourceList; }

public slots:
    // Fetches the URL box's text into the header and body pages, on a worker thread; Get stays disabled
    // until the body is shown. A fetch that got no response at all says why in a message box.
    void OnGet();
    // Ends the running fetch early; the pages then show what had arrived. Without a fetch it does nothing.
    void OnStop();
    // Decodes the kept body again by the charset chosen on the body page, without a request.
    void OnCharsetChosen();
    void OnSelchangeTab();
    void OnPaste();
    void OnClear();
    void OnTopmost();
    void OnFloating();
    // Shows the About box modally.
    void OnAbout();
    // Shows the request settings; what OK leaves goes out with every fetch from then on, and is kept.
    void OnRequestSettings();

public:
    // Fits the three pages into the tab control, less the page inset, hidden pages included.
    void PlacePages();
    // Anchored layout: record (true) measures the controls as built, apply (false) places them for the
    // current size.
    void ArrangeControls(bool record);
    // From the settings, before the window is shown: the URL history, the search's engine and pattern,
    // the save form, the request settings, the window's place, size and always-on-top mode.
    void restoreSettings();
    // Into the settings, as the window closes: all of the above but the history and the request
    // settings, which are kept as they change.
    void saveSettings();
    // From Get until the body is shown in its page.
    bool isFetching() const { return m_fetch != nullptr; }
    // From a charset choice until its text is in the body page.
    bool isRedecoding() const { return !m_redecodes.empty() || m_redecodeShowing != 0; }

protected:
    void DoDataExchange();
    void OnInitDialog();
    // Connects the controls and the pages to their handlers, in the order of the dialog's message map.
    void connectMessageMap();
    void SetupTabsAndPages();

    // Sees every key event of the application before its widget does, for PreTranslateMessage.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter anywhere in this window but on the body page runs Get, once per press; the key's events are
    // consumed. True when it took the event.
    bool PreTranslateMessage(QObject* receiver, QEvent* event);
    // Ctrl+Tab and Ctrl+PgDn show the next page, Ctrl+Shift+Tab and Ctrl+PgUp the previous one, wherever in
    // the window the focus is; a focus on the page that goes moves to the first control of the new one.
    // True when it took the event.
    bool SwitchPageByKey(QObject* receiver, QEvent* event);
    // An Alt+letter that buttons on screen share (the pages reuse the main dialog's letters): Qt would only
    // move the focus between them. It presses the one on the page that holds the focus, else the main
    // dialog's own, as dialog navigation does. True when it took the event.
    bool PressSharedMnemonic(QObject* receiver, const QShortcutEvent* event);
    // Closing the window ends a running fetch and a running search first.
    void done(int result) override;
    // Escape stops a running search, then ends the program, asking first when a page holds text.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // Dropped text goes to the header page.
    void OnTextDropped(QString text) override;

private:
    // A page's Save As was answered with a file type of `form`: every page offers that form first now.
    void OnSaveFormChosen(TextFileEncoding form);
    // What the pages ask for: Extract appends the extracted items to the extracted content page, the
    // download button hands them to the download manager.
    void OnAppendItems();
    void OnDownload();
    // A search on the body page ended: its items are what Download hands over from now on.
    void OnSearchFinished();

    void OnResponded(std::uint64_t serial, std::uint32_t contentLength);
    // Moves the progress bar, and says on the status line how much of the body of fetch `serial` has
    // arrived and how fast.
    void FetchProgress(std::uint64_t serial, BodyProgress progress);
    void showReceiving();
    void OnFetchDone(std::uint64_t serial);
    void OnRedecoded(std::uint64_t serial);
    // A charset choice whose text cannot be had: the page keeps the text it shows, the choice goes back to
    // the one that text was read by, and the user hears `why` (memory ran out, the bytes are unreadable).
    void RefuseCharsetChoice(const QString& why);
    // Puts `text` into the body page a slice at a time, ending any load still running there; `finished`
    // runs once it is in or the load ended early. A fetch's body and a re-decoded one both enter here.
    void ShowBody(QString text, std::function<void()> finished);
    // Aborts the running fetch and waits for its worker; the pages are left as they are.
    void StopFetchAndWait();
    void OnEscape();
    // Whether any of the three pages shows text.
    bool PagesHoldText() const;

    // The pages are held by value yet live as children of the tab control: they are destroyed before
    // QDialog's destructor deletes the remaining children, and a destroyed widget leaves its parent's
    // child list, so nothing is deleted twice.
    CUITabHtmlHead m_tabHtmlHead;     // tab 0
    CUITabHtmlBody m_tabHtmlBody;     // tab 1; owns the extracted item list
    CUITabSourceList m_tabSourceList; // tab 2
    QIcon m_icon;
    QPushButton* m_btnPaste = nullptr;             // 1003
    QPushButton* m_btnClear = nullptr;             // 1004
    QPushButton* m_btnGet = nullptr;               // 1001
    platform::ui::TabControl* m_tabCtrl = nullptr; // 1002
    UrlHistoryBox* m_urlBox = nullptr;             // 1000
    QLineEdit* m_urlEdit = nullptr;                // its text field
    QProgressBar* m_progress = nullptr;            // 1009
    QLabel* m_progressState = nullptr;             // 1010: "已停止", "失败"
    QLabel* m_fetchStatus = nullptr;               // 1011: the last exchange in one line
    QCheckBox* m_chkTopmost = nullptr;             // 1012
    QCheckBox* m_chkFloating = nullptr;            // 1013
    QLabel* m_floatFrame = nullptr;                // 1014

    SettingsStore* m_settings; // null: nothing is remembered
    TextFileEncoding m_saveForm = TextFileEncoding::Utf16LE;
    // What every request says besides its URL, and the body limit the user chose (which
    // TOLVANE_MAX_BODY overrides while it holds a size: scripts set it for one run).
    FetchOptions m_requestSettings;
    WindowModes m_windowModes;
    std::shared_ptr<FetchTask> m_fetch; // the running fetch, if any
    std::uint64_t m_fetchSerial = 0;
    // While a body arrives: how fast, and a ticker that shows the rate falling when the server stalls.
    QElapsedTimer m_fetchClock;
    ReceiveRate m_receiveRate;
    std::uint64_t m_announcedLength = 0;
    QTimer m_receiveTicker;
    std::shared_ptr<KeptBody> m_received; // the bytes of the body the page shows
    FetchSummary m_summary;               // of the exchange that gave them
    // Charset choices being decoded, by their serial; only the latest one's text is shown.
    std::map<std::uint64_t, std::unique_ptr<RedecodeTask>> m_redecodes;
    std::uint64_t m_redecodeSerial = 0;
    std::uint64_t m_redecodeShowing = 0; // the choice whose text is going into the body page, or 0
    // The page the last search's items were found on: its address and the User-Agent it was fetched with
    // (the document is the body page's searched text).
    tolvane::handoff::PageContext m_itemsPage;
};
