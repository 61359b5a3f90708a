#include "views/RuleStandardContext.h"

#include "ConcreteVTRRule.h"

namespace {
thread_local const RuleStandardView* g_current = nullptr;
} // namespace

RuleStandardView::RuleStandardView() = default;
RuleStandardView::~RuleStandardView() = default;

const RuleStandardView* CurrentRuleStandard()
{
    return g_current;
}

ScopedRuleStandard::ScopedRuleStandard(const RuleStandardView* view)
    : m_previous(g_current)
{
    g_current = view;
}

ScopedRuleStandard::~ScopedRuleStandard()
{
    g_current = m_previous;
}
