#pragma once

#include <vector>

#include <QDialog>
#include <QRect>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The common patterns dialog (dialog 132, "常用的正则表达式"): ten ready-made patterns with a description
// and a remark each. The user takes one with OK or a double-click; the body page puts it into its pattern
// edit. The dialog neither runs nor checks the patterns.
class CUIRegExpress : public QDialog
{
    Q_OBJECT
public:
    explicit CUIRegExpress(QWidget* parent = nullptr);

    // The pattern of the row the user took; empty until a row is taken.
    QString GetResult() const { return m_result; }
    // Whether the dialog was closed with a row taken. OK with no row selected takes nothing.
    bool HasResult() const { return m_hasResult; }

    QTreeWidget* list() const { return m_list; }

    // The description and the remark are source texts of this class's translation context; the pattern
    // is shown as it stands in every language.
    struct Row
    {
        const char* description;
        const char16_t* pattern;
        const char* remark;
    };
    static const std::vector<Row>& rows();

public slots:
    void OnOK();
    void OnDblclkList(QTreeWidgetItem* item);

protected:
    void DoDataExchange();
    void OnInitDialog();
    // Anchored layout: the list stretches with the dialog, the buttons follow its bottom-right corner.
    // Record (true) measures the controls as built, apply (false) places them for the current size.
    void ArrangeControls(bool record);
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeRow(QTreeWidgetItem* item);

    QString m_result;
    bool m_hasResult = false;
    QTreeWidget* m_list = nullptr; // 1017
};
