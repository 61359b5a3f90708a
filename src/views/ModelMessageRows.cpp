#include "views/ModelMessageRows.h"

#include "views/RuleListModel.h"

int ModelMessageRows::RowCount() const
{
    return m_model.RowCount();
}

CVtrRule* ModelMessageRows::RuleAt(int row) const
{
    return m_model.RuleAt(row);
}

QString ModelMessageRows::MessageAt(int row) const
{
    return m_model.CellText(row, RuleListModel::CustomMessageColumn);
}

void ModelMessageRows::SetMessageAt(int row, const QString& message)
{
    m_model.SetCustomMessage(row, message);
}
