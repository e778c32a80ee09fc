#pragma once

#include <cstddef>
#include <vector>

#include <QDialog>
#include <QString>

#include "http/fetch_options.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// What keeps request settings, as the user typed them, from being used: the first problem of the user
// agent, the extra header lines, the cookie text and the body limit's text, in that order, in the
// interface's language ("附加请求头第 2 行：缺少冒号…"); empty when there is none. `badLines`, when given,
// receives the numbers (from 1) of every header line that is wrong. The checks are the core's
// (checkExtraHeaders and its kin); the limit is a size parseByteSize reads, up to 2 GiB.
QString requestSettingsProblem(const QString& userAgent, const QString& headers, const QString& cookies,
                               const QString& bodyLimit, std::vector<std::size_t>* badLines = nullptr);

// "请求设置" (dialog 133): the user agent (a preset or any text), the extra header lines, the cookie text
// and the body limit that every request of a fetch goes out with. The fields are checked as the user
// types: the line above OK says what is wrong and where, the wrong header lines are marked, and OK stays
// disabled until all is sound.
class CRequestSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    // Shows `settings`; their body limit is the user's own, which TOLVANE_MAX_BODY overrides while it
    // holds a size (the dialog says so).
    explicit CRequestSettingsDlg(const FetchOptions& settings, QWidget* parent = nullptr);

    // The settings as the fields give them; sound once OK can be pressed.
    FetchOptions settings() const;

protected:
    void DoDataExchange();
    void OnInitDialog(const FetchOptions& settings);

private:
    void OnPresetChosen(int index);
    // The preset list follows the typed user agent: the preset it is, else "自定义".
    void OnAgentEdited();
    // Checks the fields as they stand: the problem line, the marked header lines, OK.
    void CheckFields();

    QComboBox* m_presets = nullptr;      // 1020
    QLineEdit* m_agent = nullptr;        // 1021
    QPlainTextEdit* m_headers = nullptr; // 1022
    QLineEdit* m_cookies = nullptr;      // 1023
    QLineEdit* m_bodyLimit = nullptr;    // 1024
    QLabel* m_limitNote = nullptr;       // 1025
    QLabel* m_problem = nullptr;         // 1026
    QPushButton* m_ok = nullptr;
};
