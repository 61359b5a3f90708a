#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <pugixml.hpp>

// Three versions of a set of rules merged rule by rule and setting by
// setting: an ancestor (what both sides started from), theirs and ours.
// Rules pair by module, category and name; settings by their canonical
// path; values by SameSettingValue. A setting changed on one side only takes
// that side; changed on both to different values it is a conflict and
// keeps ours. Updating a file from its standard is the same merge with the
// baseline as ancestor and the standard as theirs. Linear in the sizes of
// the three sets.

// A setting the result takes from theirs.
struct MergeChange
{
    std::string rule; // "Category/Name"
    std::string setting; // "ticked", "criticality" or the setting's path
    std::optional<std::string> from; // ours; none where ours lacks it
    std::optional<std::string> to; // theirs
};

struct MergeConflict
{
    std::string rule;
    std::string setting; // empty for a rule removed on one side and changed on the other
    std::optional<std::string> base;
    std::optional<std::string> ours; // kept
    std::optional<std::string> theirs;
    std::string what; // for a rule: what each side did
};

struct RuleMergeResult
{
    std::vector<MergeChange> changed;
    std::vector<std::string> added; // rules theirs added (or, locked, ours lacks)
    std::vector<std::string> removed; // rules theirs removed
    std::vector<MergeConflict> conflicts;
    bool Changes() const { return !changed.empty() || !added.empty() || !removed.empty(); }
};

// Merges into out: appends the result's "Rule" elements (ours' order, then
// the rules theirs added in its order). The elements given may be named
// anything ("BaseRule" in a baseline). Rules whose identity (RuleIdentity)
// is in locked take theirs whole.
RuleMergeResult MergeRuleSets(const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& theirs,
    const std::vector<pugi::xml_node>& ours, const std::unordered_set<std::string>& locked, pugi::xml_node out);

// What ours holds that differs from the ancestor.
struct RuleOverride
{
    std::string rule;
    std::string setting; // empty for a whole rule added or left out here
    std::optional<std::string> here;
    std::optional<std::string> base;
    pugi::xml_node element; // the rule's element: ours', or the ancestor's for a rule left out
};

// ours' overrides of ancestor: settings whose value differs, then rules
// only ours holds (base none) and rules ours leaves out (here none).
std::vector<RuleOverride> ListOverrides(
    const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& ours);

// The identities of ours' rules that override ancestor in any way.
std::unordered_set<std::string> OverridingRules(
    const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& ours);

// Whether two elements are written alike (their own names aside):
// attributes in order, texts and children.
bool SameElement(pugi::xml_node a, pugi::xml_node b);
