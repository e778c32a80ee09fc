#pragma once

#include <memory>
#include <optional>

#include <QRect>
#include <QString>
#include <QStringList>

#include "http/fetch_options.h"
#include "ui/pages/save_text_to_file.h"

class QSettings;
class QTemporaryDir;

// What Tolvane remembers between runs: one INI file in the user's configuration folder,
// ~/.config/Tolvane/Tolvane.conf ($XDG_CONFIG_HOME when set), readable only by its owner (0600): URLs
// and header lines may say more than a user wants others to read. Credentials are never written to it:
// the cookie text, the Authorization, Proxy-Authorization and Cookie header lines and a URL that holds a
// password last one run, and where an earlier run or the user left one in the file, opening the store
// removes it.
//
// The file is the user's to edit, and may be broken: every value read is checked, and one of the wrong
// type, out of its range or too long counts as absent, so its default is used. A file larger than
// kLargestFile is not read at all: it is set aside as Tolvane.conf.bad and the store starts empty. Where
// the path holds no file (a folder, a device, a pipe), nothing is read or written there: the run keeps its
// settings to itself.
//
// Each kind of setting keeps to a group of its own ("window", "search", "history", "save", "request"). A part
// of the program that keeps settings adds its group here: a getter that checks what it reads, and a setter.
// settings() is the file itself, for a group kept elsewhere (the common patterns dialog keeps the user's
// own patterns in "patterns"); a value that is not text, a number or a list of texts does not belong in it.
class SettingsStore
{
public:
    // The folder's and the file's name, and the application's organisation and name.
    static constexpr const char* kName = "Tolvane";
    // Far beyond what the settings take (30 URLs, a pattern, the request settings, a user's patterns).
    static constexpr qint64 kLargestFile = 4 * 1024 * 1024;
    // The longest single-line text kept (what a line edit holds), and the longest multi-line one.
    static constexpr qsizetype kLongestLine = 32767;
    static constexpr qsizetype kLongestText = 65536;

    // The user's own file.
    SettingsStore();
    // The file at `path`.
    explicit SettingsStore(const QString& path);
    // Writes what was changed.
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Where the user's own file is: Tolvane/Tolvane.conf in the user's configuration folder.
    static QString defaultPath();
    // The file in use: `path`, or a scratch file when the user's could not be used.
    QString fileName() const;
    QSettings& settings() { return *m_settings; }
    // Writes what was changed to the file now.
    void sync();

    // The URLs fetched last, most recent first, at most `kLongestHistory`, none twice, none empty, none
    // holding a line break and none holding a password.
    static constexpr int kLongestHistory = 30;
    QStringList urlHistory() const;
    void setUrlHistory(const QStringList& urls);

    // The body page's engine ("Boost", "MFC ATL"; empty when none was kept) and pattern.
    QString searchEngine() const;
    void setSearchEngine(const QString& engine);
    QString searchPattern() const;
    void setSearchPattern(const QString& pattern);

    // The main window as it was closed: where its frame's corner was and its client size (none kept: the
    // window's own), and its modes. The floating box is not among them: it is a moment's state, and a
    // program that starts as a small box without a frame looks like one that failed to start.
    struct WindowState
    {
        std::optional<QRect> geometry;
        bool maximized = false;
        bool topmost = false;
    };
    WindowState windowState() const;
    void setWindowState(const WindowState& state);

    // The form the save dialog offers first: the one chosen last.
    TextFileEncoding saveForm() const;
    void setSaveForm(TextFileEncoding form);

    // What every request says besides its URL, and the body limit: the user agent, the extra header
    // lines and the limit as the user set them (the limit always set, 1 GiB when none was kept); never
    // the cookie text or a credential line (withoutCredentialLines). A user agent that cannot go in a
    // header line counts as absent; the other header lines are kept as written, a line that would not be
    // sent included.
    FetchOptions requestSettings() const;
    void setRequestSettings(const FetchOptions& settings);

private:
    void open(const QString& path);
    void forgetCredentials();

    std::unique_ptr<QTemporaryDir> m_scratch; // when the user's path could not be used
    std::unique_ptr<QSettings> m_settings;
};

// `wanted` (a frame corner and a client size) moved and shrunk so that it lies on one of the screens'
// `available` areas: the one it overlaps most, or the first when it overlaps none; never smaller than
// `minimum` where the screen has the room.
QRect placeOnScreen(const QRect& wanted, const QSize& minimum, const QList<QRect>& available);
