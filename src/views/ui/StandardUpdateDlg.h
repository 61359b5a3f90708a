#pragma once

#include <QDialog>

struct StandardUpdate;
class QLabel;
class QTableView;

// The preview of "Update from standard…": the settings the standard's
// changes set, the rules it adds and removes, and the conflicts (settings
// changed here and in the standard, kept as set here), with their counts.
// "Update" takes them; Cancel leaves the file as it is.
class CStandardUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    CStandardUpdateDlg(const StandardUpdate& update, const QString& fileName, QWidget* parent = nullptr);

    QTableView* Table() const { return m_table; }
    QLabel* Counts() const { return m_counts; }

private:
    QTableView* m_table = nullptr;
    QLabel* m_counts = nullptr;
};
