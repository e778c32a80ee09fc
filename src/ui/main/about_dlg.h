#pragma once

#include <QDialog>

// The About box (dialog 100): the icon, the version, the copyright line, the project's address and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
