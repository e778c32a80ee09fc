#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "regex/regexp_strategy.h"
#include "ui/pages/common_patterns.h"

class QSettings;
class QTreeWidget;
class QTreeWidgetItem;

// The common patterns dialog (dialog 132, "常用的正则表达式"): ready-made patterns with a description and
// a remark each, then the user's own, which can be added, edited and removed here and are kept between
// runs. Every pattern has a form for each engine; the list shows, and OK or a double-click hands back,
// the form for the engine chosen on the body page. The dialog neither runs nor checks the patterns.
class CUIRegExpress : public QDialog
{
    Q_OBJECT
public:
    // `engineValue` is the body page's engine (kEngineBoost or kEngineATL); `currentPattern` what its
    // pattern box holds, offered as the new pattern's form for that engine when the user adds one.
    // `store` is where the user's own patterns are kept (the program's settings file); without one they
    // last as long as the dialog.
    explicit CUIRegExpress(int engineValue = kEngineBoost, const QString& currentPattern = {},
                           QWidget* parent = nullptr, QSettings* store = nullptr);

    // The pattern of the row the user took; empty until a row is taken.
    QString GetResult() const { return m_result; }
    // Whether the dialog was closed with a row taken. OK with no row selected takes nothing.
    bool HasResult() const { return m_hasResult; }

    QTreeWidget* list() const { return m_list; }
    // The rows in list order: the ready-made patterns, then the user's own.
    std::vector<CommonPattern> patterns() const;

public slots:
    void OnOK();
    void OnDblclkList(QTreeWidgetItem* item);
    // Add asks for a new pattern of the user's own; Edit and Remove act on the selected one of them.
    void OnAdd();
    void OnEdit();
    void OnRemove();

protected:
    void DoDataExchange();
    void OnInitDialog();
    // Anchored layout: the list stretches with the dialog, the buttons follow its bottom edge.
    // Record (true) measures the controls as built, apply (false) places them for the current size.
    void ArrangeControls(bool record);
    void resizeEvent(QResizeEvent* event) override;

private:
    const CommonPattern& patternAt(int row) const;
    // The list row of `item`, or -1.
    static int rowOf(const QTreeWidgetItem* item);
    // The selected row, or -1.
    int selectedRow() const;
    bool isUserRow(int row) const { return row >= static_cast<int>(m_builtIn.size()); }
    // Fills the list anew, with `select` selected (-1 for none), and fits the columns to their texts.
    void fillList(int select);
    void updateButtons();
    // Writes the user's patterns to the settings; says so when they could not be kept.
    void storeUserPatterns();
    // Takes the row's form for the engine; false when it has none.
    bool takeRow(int row);

    int m_engine;
    QString m_currentPattern;
    QSettings* m_store;
    std::vector<CommonPattern> m_builtIn;
    std::vector<CommonPattern> m_user;
    QString m_result;
    bool m_hasResult = false;
    QTreeWidget* m_list = nullptr; // 1017
};
