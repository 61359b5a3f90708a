#include "views/ui/StandardUpdateDlg.h"

#include "views/DocumentStandard.h"

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// The preview's lines as a table: a model, not an item per cell, since an
// update may change thousands of settings.
class PreviewModel : public QAbstractTableModel
{
public:
    PreviewModel(std::vector<UpdatePreviewLine> lines, QObject* parent)
        : QAbstractTableModel(parent)
        , m_lines(std::move(lines))
    { }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        const UpdatePreviewLine& line = m_lines[static_cast<size_t>(index.row())];
        switch (index.column()) {
        case 0:
            return line.what;
        case 1:
            return line.rule;
        case 2:
            return line.setting;
        case 3:
            return line.here;
        default:
            return line.standard;
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* const kTitles[] = { "What", "Rule", "Setting", "Here", "Standard" };
        return section >= 0 && section < 5 ? QString::fromLatin1(kTitles[section]) : QVariant();
    }

private:
    std::vector<UpdatePreviewLine> m_lines;
};
} // namespace

CStandardUpdateDlg::CStandardUpdateDlg(const StandardUpdate& update, const QString& fileName, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("standardUpdatePreview"));
    setWindowTitle(QStringLiteral("Update %1 from its standard").arg(fileName));
    resize(900, 480);

    const RuleMergeResult& r = update.result;
    QString counts = QStringLiteral("%1 setting(s) change, %2 rule(s) added, %3 removed, %4 conflict(s)")
                         .arg(r.changed.size())
                         .arg(r.added.size())
                         .arg(r.removed.size())
                         .arg(r.conflicts.size());
    if (!r.conflicts.empty())
        counts += QStringLiteral(". A conflict is a setting changed here and in the standard: it keeps the value "
                                 "set here.");
    if (!r.Changes())
        counts = QStringLiteral("No rule changes; the file records the standard as it is now.");
    m_counts = new QLabel(counts, this);
    m_counts->setObjectName(QStringLiteral("updateCounts"));
    m_counts->setWordWrap(true);
    auto* standard = new QLabel(QStringLiteral("Standard: %1").arg(QDir::toNativeSeparators(update.basePath)), this);
    standard->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* model = new PreviewModel(UpdatePreviewLines(r), this);
    auto* sorted = new QSortFilterProxyModel(this);
    sorted->setSourceModel(model);
    sorted->setSortCaseSensitivity(Qt::CaseInsensitive);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("updateTable"));
    m_table->setModel(sorted);
    m_table->setSortingEnabled(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 80);
    m_table->setColumnWidth(1, 280);
    m_table->setColumnWidth(2, 220);
    m_table->setColumnWidth(3, 120);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Update"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_counts);
    layout->addWidget(standard);
    layout->addWidget(m_table, 1);
    layout->addWidget(buttons);
}
