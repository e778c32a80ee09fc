/*
 * Shows the request options as editable fields, checks them on every edit and turns them back into
 * options. The constructor builds the controls from a template, looks them up by id, then fills
 * and connects them; each step needs the one before. An edit of a field ends in CheckFields, which
 * passes the raw texts to requestSettingsProblem, shows the message it returns and enables OK only
 * when there is none. The result is read through settings(), which converts the fields' present
 * texts on each call.
 */
#include "ui/main/request_settings_dlg.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "platform/net/body_limit.h"
#include "platform/ui/dialog_builder.h"
#include "res/dialog_resources.h"
#include "res/resource_ids.h"

using platform::ui::controlById;

namespace {

// A reason the core gives, in the interface's language.
QString coreReason(const char* reason)
{
    // The reason itself is the lookup key within the context; translate() returns it unchanged
    // when no translation is installed.
    return QCoreApplication::translate(kFetchOptionsTextContext, reason);
}

QString sizeText(std::uint64_t bytes)
{
    return QString::fromStdString(tolvane::net::byteSizeText(bytes));
}

// The limit's text as a number of bytes, when it is a size the client takes.
std::optional<std::uint64_t> bodyLimitOf(const QString& text)
{
    const std::optional<std::uint64_t> bytes = tolvane::net::parseByteSize(text.toStdString());
    // Text that does not parse and a size above the maximum give the same empty result, so callers
    // need only one test.
    if (!bytes || *bytes > tolvane::net::kLargestBodyLimit)
        return std::nullopt;
    return bytes;
}

// The entry of the preset list for a user agent that is none of the presets.
int customEntry()
{
    // Presets hold the indices from 0, so with four of them this entry is 4. That holds only while
    // OnInitDialog adds it straight after the presets.
    return static_cast<int>(userAgentPresets().size());
}

} // namespace

QString requestSettingsProblem(const QString& userAgent, const QString& headers, const QString& cookies,
                               const QString& bodyLimit, std::vector<std::size_t>* badLines)
{
    // Checked before the user agent although reported after it, so that `badLines` is filled even
    // when the message names another field.
    const std::vector<HeaderLineProblem> lines = checkExtraHeaders(headers.toStdU16String());
    if (badLines) {
        badLines->clear();
        for (const HeaderLineProblem& line : lines)
            badLines->push_back(line.line);
    }
    if (const char* reason = userAgentProblem(userAgent.toStdU16String()))
        return QCoreApplication::translate("CRequestSettingsDlg", "User-Agent：%1").arg(coreReason(reason));
    if (!lines.empty()) {
        const int line = static_cast<int>(lines.front().line);
        QString text = QCoreApplication::translate("CRequestSettingsDlg", "附加请求头第 %1 行：%2")
                           .arg(line)
                           .arg(coreReason(lines.front().reason));
        // Only the first wrong line is spelled out and the rest are counted: three wrong lines
        // give the first one's reason and "另有 2 行".
        const int more = static_cast<int>(lines.size()) - 1;
        if (more > 0)
            text += QCoreApplication::translate("CRequestSettingsDlg", "（另有 %n 行有误）", nullptr, more);
        return text;
    }
    if (const char* reason = cookieTextProblem(cookies.toStdU16String()))
        return QCoreApplication::translate("CRequestSettingsDlg", "Cookie：%1").arg(coreReason(reason));
    if (!bodyLimitOf(bodyLimit))
        return QCoreApplication::translate("CRequestSettingsDlg",
                                           "响应内容上限：请写 1 B 到 2 GiB 之间的大小，如 512K、64M、1G。");
    // An empty text means that all four fields passed; CheckFields enables OK on it.
    return {};
}

CRequestSettingsDlg::CRequestSettingsDlg(const FetchOptions& settings, QWidget* parent) : QDialog(parent)
{
    platform::ui::DialogBuilder(res::dialogTemplate(res::IDD_REQUEST_SETTINGS)).build(this);
    DoDataExchange();
    OnInitDialog(settings);
}

void CRequestSettingsDlg::DoDataExchange()
{
    m_presets = controlById<QComboBox>(this, res::IDC_REQUEST_AGENT_PRESET);
    m_agent = controlById<QLineEdit>(this, res::IDC_REQUEST_AGENT);
    m_headers = controlById<QPlainTextEdit>(this, res::IDC_REQUEST_HEADERS);
    m_cookies = controlById<QLineEdit>(this, res::IDC_REQUEST_COOKIES);
    m_bodyLimit = controlById<QLineEdit>(this, res::IDC_REQUEST_BODY_LIMIT);
    m_limitNote = controlById<QLabel>(this, res::IDC_REQUEST_LIMIT_NOTE);
    m_problem = controlById<QLabel>(this, res::IDC_REQUEST_PROBLEM);
    m_ok = controlById<QPushButton>(this, res::IDOK);
}

void CRequestSettingsDlg::OnInitDialog(const FetchOptions& settings)
{
    for (const UserAgentPreset& preset : userAgentPresets()) {
        const QString agent = QString::fromStdU16String(std::u16string(preset.userAgent));
        m_presets->addItem(coreReason(preset.name), agent);
        // The visible entry is only the preset's name, so the tooltip shows the full user agent.
        m_presets->setItemData(m_presets->count() - 1, agent, Qt::ToolTipRole);
    }
    m_presets->addItem(tr("自定义"));
    m_agent->setText(QString::fromStdU16String(settings.userAgent));
    m_headers->setPlainText(QString::fromStdU16String(settings.extraHeaders));
    m_headers->setPlaceholderText(
        QStringLiteral("Accept-Language: zh-CN\nReferer: https://www.example.com/"));
    m_headers->setTabChangesFocus(true);
    m_cookies->setText(QString::fromStdU16String(settings.cookies));
    m_cookies->setPlaceholderText(QStringLiteral("name=value; other=value"));
    m_cookies->setToolTip(tr("Cookie 只发给网址中的主机，不随重定向发往别的主机。"));
    // A limit of 0 is shown as the default size, not as zero.
    m_bodyLimit->setText(sizeText(settings.bodyLimit ? settings.bodyLimit : tolvane::net::kDefaultBodyLimit));
    m_limitNote->setWordWrap(true);
    // Only the note depends on the variable: the field stays editable and settings() still returns
    // what it says.
    if (const std::optional<std::uint64_t> forced = tolvane::net::bodyLimitOfEnvironment())
        m_limitNote->setText(
            tr("环境变量 %1 设定了 %2，它设定期间以它为准。")
                .arg(QLatin1StringView(tolvane::net::kBodyLimitVariable), sizeText(*forced)));
    else
        m_limitNote->setText(tr("1 B 到 2 GiB，默认 1 GiB。"));
    controlById<QLabel>(this, res::IDC_REQUEST_SECRET_NOTE)->setWordWrap(true);
    m_problem->setWordWrap(true);
    QPalette warning = m_problem->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
    m_problem->setPalette(warning);

    // `activated` comes only from a choice by the user, so the setCurrentIndex in OnAgentEdited
    // does not lead back here and overwrite the text being typed.
    connect(m_presets, &QComboBox::activated, this, &CRequestSettingsDlg::OnPresetChosen);
    connect(m_agent, &QLineEdit::textChanged, this, &CRequestSettingsDlg::OnAgentEdited);
    connect(m_headers, &QPlainTextEdit::textChanged, this, &CRequestSettingsDlg::CheckFields);
    connect(m_cookies, &QLineEdit::textChanged, this, &CRequestSettingsDlg::CheckFields);
    connect(m_bodyLimit, &QLineEdit::textChanged, this, &CRequestSettingsDlg::CheckFields);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(controlById<QPushButton>(this, res::IDCANCEL), &QPushButton::clicked, this, &QDialog::reject);
    // The fields were filled before their signals were connected, so this one call selects the
    // matching preset and runs the first check.
    OnAgentEdited();
    // A long user agent or cookie text shows its start, where it says what it is.
    m_agent->setCursorPosition(0);
    m_cookies->setCursorPosition(0);
}

FetchOptions CRequestSettingsDlg::settings() const
{
    FetchOptions settings;
    settings.userAgent = m_agent->text().toStdU16String();
    settings.extraHeaders = m_headers->toPlainText().toStdU16String();
    settings.cookies = m_cookies->text().toStdU16String();
    // Text that gives no valid limit falls back to the default, since this can be called whatever
    // state the fields are in.
    settings.bodyLimit = bodyLimitOf(m_bodyLimit->text()).value_or(tolvane::net::kDefaultBodyLimit);
    return settings;
}

void CRequestSettingsDlg::OnPresetChosen(int index)
{
    // Setting a different text fires textChanged, so the check follows through OnAgentEdited. The
    // custom entry keeps the present text as a starting point and moves the focus there.
    if (index < customEntry())
        m_agent->setText(m_presets->itemData(index).toString());
    else
        m_agent->setFocus();
}

void CRequestSettingsDlg::OnAgentEdited()
{
    // findData gives -1 when no preset has this text. Typing a preset's exact text therefore
    // selects that preset, and changing one character goes back to the custom entry.
    const int preset = m_presets->findData(m_agent->text());
    m_presets->setCurrentIndex(preset >= 0 ? preset : customEntry());
    CheckFields();
}

void CRequestSettingsDlg::CheckFields()
{
    std::vector<std::size_t> badLines;
    const QString problem = requestSettingsProblem(m_agent->text(), m_headers->toPlainText(),
                                                   m_cookies->text(), m_bodyLimit->text(), &badLines);
    m_problem->setText(problem);
    m_ok->setEnabled(problem.isEmpty());
    // The wrong lines are marked where they stand.
    QList<QTextEdit::ExtraSelection> marks;
    for (const std::size_t line : badLines) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = QTextCursor(m_headers->document()->findBlockByNumber(static_cast<int>(line) - 1));
        mark.format.setBackground(QColor(0xFF, 0xD8, 0xD8));
        // The cursor selects no text; this property is what makes the colour cover the whole line.
        mark.format.setProperty(QTextFormat::FullWidthSelection, true);
        marks << mark;
    }
    // Replaces the earlier marks, so an empty list clears them. Extra selections are not part of
    // the document's text and do not fire textChanged, which would call this method again.
    m_headers->setExtraSelections(marks);
}
