#pragma once

#include <QDialog>
#include <QString>

class CVtrRule;
class QComboBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;
class RuleParameterEdit;

// How the parameter editor opens.
struct RuleParameterDlgOptions
{
    // Nothing can be changed and the only button is Close; reason, shown at
    // the top, says why.
    bool readOnly = false;
    QString reason;
    // The file name of the standard the session holds, for the column tips.
    QString standardName;
};

// The parameter editor of a rule: its name, summary and criticality, and a
// table of its parameters (operator, value or list of values, recommended
// and alert values, unit) with the module's default beside each value;
// values that differ from the default are marked. When the session holds
// the file's standard, the standard's value sits beside each value too and
// values that differ from it carry a mark of their own. Typed values are
// checked at once (a number where a number is expected); the session is
// written to the rule by the caller, only when the dialog closes with OK.
class CRuleParameterDlg : public QDialog
{
    Q_OBJECT
public:
    CRuleParameterDlg(RuleParameterEdit& edit, const CVtrRule& rule, QWidget* parent = nullptr,
        const RuleParameterDlgOptions& options = RuleParameterDlgOptions());

    // Table columns; each value column is followed by its default. The
    // standard's columns come last in the model, so that the others keep
    // their numbers, and are shown beside their value column.
    enum Column {
        NameColumn = 0,
        OperatorColumn,
        UnitColumn,
        ValueColumn,
        DefaultValueColumn,
        RecommendedColumn,
        DefaultRecommendedColumn,
        AlertColumn,
        DefaultAlertColumn,
        StandardValueColumn,
        StandardRecommendedColumn,
        StandardAlertColumn,
        ColumnCount
    };
    // A value item's data under this role: whether it differs from the
    // standard (Qt::UserRole holds whether it differs from the default).
    static constexpr int DiffersFromStandardRole = Qt::UserRole + 1;

    QTableWidget* Table() const { return m_table; }
    QComboBox* CriticalityCombo() const { return m_criticality; }
    // Whether the dialog takes no change.
    bool IsReadOnly() const { return m_readOnly; }

public slots:
    void accept() override;

private:
    void Fill();
    void ShowRow(int row);
    void OnItemChanged(QTableWidgetItem* item);
    void ShowCriticalityDefault();
    void ShowCriticalityStandard();
    // A field's text as shown: numbers with six significant digits and all
    // their whole digits (the tooltip holds the full value).
    static QString Shown(const QString& text);
    // The width that shows every column beside the vertical scroll bar,
    // within the screen.
    int WidthForColumns() const;

    RuleParameterEdit& m_edit;
    QTableWidget* m_table = nullptr;
    QComboBox* m_criticality = nullptr;
    QLabel* m_criticalityDefault = nullptr;
    QLabel* m_criticalityStandard = nullptr;
    bool m_readOnly = false;
    bool m_filling = false;
    // The parameter names' width at their contents, before they stretch.
    int m_nameWidth = 0;
};
