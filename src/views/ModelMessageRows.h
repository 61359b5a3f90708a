#pragma once

#include "custommsg/CustomMessageRows.h"

class RuleListModel;

// The rows of the rule list as listed now (a search narrows them).
class ModelMessageRows : public ICustomMessageRows
{
public:
    explicit ModelMessageRows(RuleListModel& model)
        : m_model(model)
    { }
    int RowCount() const override;
    CVtrRule* RuleAt(int row) const override;
    QString MessageAt(int row) const override;
    void SetMessageAt(int row, const QString& message) override;

private:
    RuleListModel& m_model;
};
