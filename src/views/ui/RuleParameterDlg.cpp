#include "views/ui/RuleParameterDlg.h"

#include "VtrRule.h"
#include "Utilities/MessageService.h"
#include "Utilities/StringTable.h"
#include "views/RuleListModel.h"
#include "views/RuleParameters.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Marks a value that differs from the module's default.
const QColor kDiffers(255, 236, 153);
// Shades the standard's value beside a value that differs from it (the
// value itself is in italics), apart from the default's mark.
const QColor kDiffersFromStandard(204, 226, 255);

// Each editable column: the field it holds, the columns of its default and
// of the standard's value.
struct FieldColumns
{
    int value;
    int fallback;
    int standard;
    ParameterField field;
};
const FieldColumns kFieldColumns[] = {
    { CRuleParameterDlg::ValueColumn, CRuleParameterDlg::DefaultValueColumn, CRuleParameterDlg::StandardValueColumn,
        ParameterField::Value },
    { CRuleParameterDlg::RecommendedColumn, CRuleParameterDlg::DefaultRecommendedColumn,
        CRuleParameterDlg::StandardRecommendedColumn, ParameterField::Recommended },
    { CRuleParameterDlg::AlertColumn, CRuleParameterDlg::DefaultAlertColumn, CRuleParameterDlg::StandardAlertColumn,
        ParameterField::Alert },
};

// The columns of an editable column; null for any other column.
const FieldColumns* ColumnsOf(int column)
{
    for (const FieldColumns& c : kFieldColumns)
        if (c.value == column)
            return &c;
    return nullptr;
}

QTableWidgetItem* ReadOnlyItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

CRuleParameterDlg::CRuleParameterDlg(
    RuleParameterEdit& edit, const CVtrRule& rule, QWidget* parent, const RuleParameterDlgOptions& options)
    : QDialog(parent)
    , m_edit(edit)
    , m_readOnly(options.readOnly)
{
    setObjectName(QStringLiteral("ruleParameterDlg"));
    setWindowTitle(VtrString(637) + QStringLiteral(" - ") + rule.GetDisplayName());
    setModal(true);

    auto* name = new QLabel(rule.GetDisplayName(), this);
    name->setObjectName(QStringLiteral("ruleName"));
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    name->setFont(bold);
    auto* where = new QLabel(rule.GetRuleCategory() + QStringLiteral(" - ") + rule.GetRuleModuleName(), this);
    auto* summary = new QLabel(rule.GetSummary(), this);
    summary->setObjectName(QStringLiteral("ruleSummary"));
    summary->setWordWrap(true);

    m_criticality = new QComboBox(this);
    m_criticality->setObjectName(QStringLiteral("criticality"));
    for (int code = 1; code <= 5; ++code)
        m_criticality->addItem(RuleListModel::CriticalityWord(code), code);
    m_criticality->setCurrentIndex(m_criticality->findData(edit.Criticality()));
    m_criticality->setEnabled(!m_readOnly);
    m_criticalityStandard = new QLabel(this);
    m_criticalityStandard->setObjectName(QStringLiteral("criticalityStandard"));
    if (!edit.HasStandard())
        m_criticalityStandard->hide();
    m_criticalityDefault = new QLabel(this);
    auto* criticalityRow = new QHBoxLayout;
    criticalityRow->addWidget(m_criticality);
    criticalityRow->addWidget(m_criticalityStandard);
    criticalityRow->addWidget(m_criticalityDefault, 1);
    // A read-only dialog never hands the session a criticality, not even
    // one set on the disabled combo from code.
    if (!m_readOnly)
        connect(m_criticality, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (index >= 0)
                m_edit.SetCriticality(m_criticality->itemData(index).toInt());
            ShowCriticalityDefault();
            ShowCriticalityStandard();
        });
    auto* form = new QFormLayout;
    form->addRow(VtrString(562) + QLatin1Char(':'), criticalityRow);

    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("parameters"));
    m_table->setColumnCount(ColumnCount);
    // Each default and standard column names the value it stands beside.
    m_table->setHorizontalHeaderLabels(
        { QStringLiteral("Parameter"), QStringLiteral("Operator"), QStringLiteral("Unit"), QStringLiteral("Value"),
            QStringLiteral("Default\nvalue"), QStringLiteral("Recommended"), QStringLiteral("Default\nrecommended"),
            QStringLiteral("Alert"), QStringLiteral("Default\nalert"), QStringLiteral("Standard\nvalue"),
            QStringLiteral("Standard\nrecommended"), QStringLiteral("Standard\nalert") });
    const QString standardName
        = options.standardName.isEmpty() ? QStringLiteral("the file's standard") : options.standardName;
    for (const FieldColumns& c : kFieldColumns) {
        const QString title = m_table->horizontalHeaderItem(c.value)->text();
        // With the standard's column between them, the default no longer
        // sits right of its value and names it instead.
        m_table->horizontalHeaderItem(c.fallback)
            ->setToolTip(edit.HasStandard()
                    ? QStringLiteral("The module's default of \"%1\", in the file's units").arg(title)
                    : QStringLiteral("The module's default of the column to the left, in the file's units"));
        m_table->horizontalHeaderItem(c.standard)
            ->setToolTip(QStringLiteral("\"%1\" as %2 holds it, in the file's units").arg(title, standardName));
        // The standard's value is what a derived file's value is read
        // against, so it stands right beside it, before the default.
        if (edit.HasStandard()) {
            QHeaderView* header = m_table->horizontalHeader();
            header->moveSection(header->visualIndex(c.standard), header->visualIndex(c.value) + 1);
        }
    }
    m_table->verticalHeader()->hide();
    // The parameter names take what room is left, so every other column
    // stays in view beside the vertical scroll bar.
    m_table->horizontalHeader()->setStretchLastSection(false);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setEditTriggers(m_readOnly
            ? QAbstractItemView::NoEditTriggers
            : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    connect(m_table, &QTableWidget::itemChanged, this, &CRuleParameterDlg::OnItemChanged);

    QString legendText = QStringLiteral("Values that differ from the module's default are marked.");
    if (edit.HasStandard())
        legendText += QStringLiteral(" Values that differ from the standard are in italics, beside the standard's "
                                     "value shaded blue.");
    if (!m_readOnly)
        legendText += QStringLiteral(" Lists take their values separated by \";\".");
    auto* legend = new QLabel(legendText, this);
    legend->setWordWrap(true);
    // Read-only, Close is the only way out (Escape takes it too).
    auto* buttons = new QDialogButtonBox(
        m_readOnly ? QDialogButtonBox::Close : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CRuleParameterDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CRuleParameterDlg::reject);

    auto* layout = new QVBoxLayout(this);
    if (m_readOnly) {
        auto* reason = new QLabel(options.reason, this);
        reason->setObjectName(QStringLiteral("readOnlyReason"));
        reason->setWordWrap(true);
        QFont strong = reason->font();
        strong.setBold(true);
        reason->setFont(strong);
        layout->addWidget(reason);
    }
    layout->addWidget(name);
    layout->addWidget(where);
    layout->addWidget(summary);
    layout->addLayout(form);
    layout->addWidget(m_table, 1);
    layout->addWidget(legend);
    layout->addWidget(buttons);

    Fill();
    ShowCriticalityDefault();
    ShowCriticalityStandard();
    resize(WidthForColumns(), 420);
}

int CRuleParameterDlg::WidthForColumns() const
{
    // Every column at the width of its contents, the vertical scroll bar
    // and the frames, within the screen the dialog opens on.
    int columns = 0;
    for (int c = 0; c < ColumnCount; ++c)
        if (!m_table->isColumnHidden(c))
            columns += c == NameColumn // stretched: its width is not its own
                ? m_nameWidth
                : m_table->columnWidth(c);
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int wanted = columns + m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth()
        + margins.left() + margins.right() + 8;
    int room = 1200;
    if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())
        room = screen->availableGeometry().width() - 40;
    return std::max(std::min(wanted, room), std::min(900, room));
}

void CRuleParameterDlg::Fill()
{
    m_filling = true;
    m_table->setRowCount(m_edit.Count());
    bool anyRecommended = false;
    bool anyAlert = false;
    for (int row = 0; row < m_edit.Count(); ++row) {
        const RuleParameter& p = m_edit.At(row);
        m_table->setItem(row, NameColumn, ReadOnlyItem(p.key));
        m_table->setItem(row, OperatorColumn, ReadOnlyItem(p.op));
        m_table->setItem(row, UnitColumn, ReadOnlyItem(m_edit.UnitText(row)));
        anyRecommended = anyRecommended || p.hasRecommended;
        anyAlert = anyAlert || p.hasAlert;
        ShowRow(row);
    }
    m_table->setColumnHidden(RecommendedColumn, !anyRecommended);
    m_table->setColumnHidden(DefaultRecommendedColumn, !anyRecommended);
    m_table->setColumnHidden(AlertColumn, !anyAlert);
    m_table->setColumnHidden(DefaultAlertColumn, !anyAlert);
    for (const FieldColumns& c : kFieldColumns)
        m_table->setColumnHidden(c.standard, !m_edit.HasStandard() || m_table->isColumnHidden(c.value));
    m_table->resizeColumnsToContents();
    m_nameWidth = m_table->columnWidth(NameColumn);
    m_table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    m_filling = false;
}

void CRuleParameterDlg::ShowRow(int row)
{
    // Items are updated in place: a change may arrive from inside the
    // item's own setData, which must not see it deleted.
    const bool wasFilling = std::exchange(m_filling, true);
    const RuleParameter& p = m_edit.At(row);
    const auto cell = [this, row](int column) {
        QTableWidgetItem* item = m_table->item(row, column);
        if (!item) {
            item = ReadOnlyItem(QString());
            m_table->setItem(row, column, item);
        }
        return item;
    };
    for (const FieldColumns& c : kFieldColumns) {
        const ParameterField field = c.field;
        QTableWidgetItem* item = cell(c.value);
        QTableWidgetItem* fallback = cell(c.fallback);
        QTableWidgetItem* standard = cell(c.standard);
        const bool has = m_edit.Has(row, field);
        const bool differs = has && m_edit.Differs(row, field);
        const bool differsFromStandard = has && m_edit.DiffersFromStandard(row, field);
        item->setText(Shown(m_edit.Text(row, field)));
        fallback->setText(has && p.hasDefault ? Shown(m_edit.DefaultText(row, field)) : QString());
        standard->setText(has && p.hasStandard ? Shown(m_edit.StandardText(row, field)) : QString());
        const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        item->setFlags(!has ? Qt::ItemIsEnabled : m_readOnly ? shown : shown | Qt::ItemIsEditable);
        QFont font = m_table->font();
        font.setBold(differs);
        font.setItalic(differsFromStandard);
        item->setFont(font);
        item->setBackground(differs ? QBrush(kDiffers) : QBrush());
        item->setData(Qt::UserRole, differs);
        item->setData(DiffersFromStandardRole, differsFromStandard);
        standard->setBackground(differsFromStandard ? QBrush(kDiffersFromStandard) : QBrush());
        QString tip;
        QString standardTip;
        if (has) {
            tip = QStringLiteral("Value: %1\n").arg(m_edit.Text(row, field))
                + (p.hasDefault ? QStringLiteral("Module default: %1").arg(m_edit.DefaultText(row, field))
                                : QStringLiteral("The module's default is not known."));
            if (m_edit.HasStandard()) {
                standardTip = p.hasStandard
                    ? QStringLiteral("Standard: %1%2")
                          .arg(m_edit.StandardText(row, field),
                              differsFromStandard ? QStringLiteral(" (this file differs)") : QString())
                    : QStringLiteral("The standard does not hold this parameter.");
                tip += QLatin1Char('\n') + standardTip;
            }
            if (field == ParameterField::Value && p.values.size() > 1) {
                QStringList entries;
                for (qsizetype i = 0; i < p.values.size(); ++i)
                    entries << (p.valueLabels.value(i).isEmpty()
                            ? p.values[i]
                            : p.valueLabels[i] + QStringLiteral(": ") + p.values[i]);
                tip += QLatin1Char('\n') + entries.join(QLatin1Char('\n'));
            }
        }
        item->setToolTip(tip);
        standard->setToolTip(standardTip);
    }
    m_filling = wasFilling;
}

void CRuleParameterDlg::OnItemChanged(QTableWidgetItem* item)
{
    const FieldColumns* columns = item ? ColumnsOf(item->column()) : nullptr;
    if (m_filling || !columns)
        return;
    const ParameterField field = columns->field;
    const int row = item->row();
    if (m_readOnly) {
        // Only code can change a cell here; the cell shows the session again.
        ShowRow(row);
        return;
    }
    QString error;
    // An edit that leaves the shown text as it was keeps the full value.
    const bool refused
        = item->text() != Shown(m_edit.Text(row, field)) && !m_edit.SetText(row, field, item->text(), error);
    if (refused)
        ShowMessage(error, QStringLiteral("VTRPro"), MsgIcon::Warning, MsgButtons::Ok);
    // The cell shows what the session holds: the new value, written
    // plainly, or the previous one after a refusal.
    ShowRow(row);
    if (refused) {
        // The message took the focus and the cell's editor is closing:
        // once it has closed, the refused cell gets the keyboard back so
        // that the correction can be typed at once.
        const int column = item->column();
        QMetaObject::invokeMethod(
            this,
            [this, row, column] {
                m_table->setCurrentCell(row, column);
                m_table->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
    }
}

QString CRuleParameterDlg::Shown(const QString& text)
{
    QStringList parts = text.split(QLatin1Char(';'));
    for (QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            continue;
        // Six significant digits, but every digit before the point: what is
        // stored keeps all its digits unless the cell is edited.
        const double magnitude = std::fabs(v);
        const int whole = magnitude >= 1 ? static_cast<int>(std::floor(std::log10(magnitude))) + 1 : 1;
        part = QString::number(v, 'g', std::clamp(whole, 6, 17));
    }
    return parts.join(QLatin1Char(';'));
}

void CRuleParameterDlg::ShowCriticalityDefault()
{
    const int32_t fallback = m_edit.DefaultCriticality();
    if (fallback < 1 || fallback > 5) {
        m_criticalityDefault->setText(QString());
        return;
    }
    const bool differs = fallback != m_edit.Criticality();
    m_criticalityDefault->setText(
        QStringLiteral("Default: %1%2")
            .arg(RuleListModel::CriticalityWord(fallback), differs ? QStringLiteral("  (changed)") : QString()));
    QFont font = m_criticalityDefault->font();
    font.setBold(differs);
    m_criticalityDefault->setFont(font);
}

void CRuleParameterDlg::ShowCriticalityStandard()
{
    const int32_t standard = m_edit.StandardCriticality();
    if (!m_edit.HasStandard() || standard < 1 || standard > 5) {
        m_criticalityStandard->setText(QString());
        return;
    }
    const bool differs = standard != m_edit.Criticality();
    m_criticalityStandard->setText(
        QStringLiteral("Standard: %1%2")
            .arg(RuleListModel::CriticalityWord(standard), differs ? QStringLiteral("  (differs)") : QString()));
    QFont font = m_criticalityStandard->font();
    font.setItalic(differs);
    m_criticalityStandard->setFont(font);
}

void CRuleParameterDlg::accept()
{
    // A read-only dialog closes as Close does: nothing typed is handed over
    // and the caller, seeing no OK, writes nothing.
    if (m_readOnly) {
        reject();
        return;
    }
    // A cell still being edited hands its text over first.
    m_table->setFocus();
    if (QWidget* editor = m_table->focusWidget(); editor && editor != m_table)
        editor->clearFocus();
    QDialog::accept();
}
