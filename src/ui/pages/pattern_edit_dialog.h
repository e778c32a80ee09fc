#pragma once

#include <QDialog>
#include <QString>

#include "ui/pages/common_patterns.h"

class QLabel;
class QLineEdit;

// One pattern of the user's own, added or edited from the common patterns dialog (dialog 137): its
// description, its form for each engine and a remark. OK needs at least one form, and a MFC ATL form must
// capture something with braces, since that engine collects nothing else.
class PatternEditDialog : public QDialog
{
    Q_OBJECT
public:
    // The fields start as `pattern` has them; `adding` chooses the caption.
    PatternEditDialog(const CommonPattern& pattern, bool adding, QWidget* parent = nullptr);

    // The fields as the user left them; the description and the remark without surrounding blanks (the
    // forms are kept exactly: a blank may be part of a pattern).
    CommonPattern pattern() const;

    // Why OK cannot take `pattern`, for the note line; empty when it can.
    static QString refusal(const CommonPattern& pattern);

public slots:
    void OnOK();

private:
    QLineEdit* m_description;
    QLineEdit* m_boost;
    QLineEdit* m_atl;
    QLineEdit* m_remark;
    QLabel* m_note;
};
