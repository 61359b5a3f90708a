#pragma once

#include <memory>

#include <QString>

class ConcreteVTRRule;

// What a derived file's standard says of the rule being configured: the
// rule as the standard held it (in the file's units), and whether the
// standard locks it. Whoever configures a rule of a derived file sets it
// around the rule's editor, so that the editor shows the standard's value
// beside each value and shows a locked rule read-only.
struct RuleStandardView
{
    std::unique_ptr<ConcreteVTRRule> rule; // null when the standard lacks the rule
    bool locked = false;
    QString standardName; // the standard's file name, for the editor's words
    RuleStandardView();
    ~RuleStandardView(); // where the rule's type is known
};

// The view in effect on this thread, or null outside a ScopedRuleStandard
// (and for rules of files not made from a standard).
const RuleStandardView* CurrentRuleStandard();

class ScopedRuleStandard
{
public:
    explicit ScopedRuleStandard(const RuleStandardView* view);
    ~ScopedRuleStandard();
    ScopedRuleStandard(const ScopedRuleStandard&) = delete;
    ScopedRuleStandard& operator=(const ScopedRuleStandard&) = delete;

private:
    const RuleStandardView* m_previous;
};
