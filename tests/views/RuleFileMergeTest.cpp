// Three versions of a set of rules merged rule by rule and setting by
// setting, and the overrides of a file against its base, on small rule
// elements: no modules are involved.

#include "document/CanonicalRuleText.h"
#include "views/RuleFileMerge.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {
// A rule element: name, then the value of its one parameter (none: no
// rule), with an optional extra attribute.
std::string Rule(const std::string& name, const std::string& value, const std::string& extra = {})
{
    return "<Rule Name=\"" + name + "\" RuleCategory=\"Sheet Metal\" RuleModule=\"Sheet Metal Rules\" Severity=\"2\""
        + extra + "><Parameter Name=\"Limit\"><Value>" + value + "</Value><Recom>5</Recom></Parameter></Rule>";
}

struct Set
{
    pugi::xml_document document;
    std::vector<pugi::xml_node> rules;
    explicit Set(const std::string& markup)
    {
        const std::string text = "<Rules>" + markup + "</Rules>";
        EXPECT_TRUE(document.load_string(text.c_str()));
        for (pugi::xml_node rule : document.first_child().children())
            rules.push_back(rule);
    }
};

// The result's rules as name -> Limit value, and their order.
struct Outcome
{
    std::vector<std::string> order;
    std::map<std::string, std::string> limit;
    std::map<std::string, std::string> severity;
};

Outcome Read(pugi::xml_node out)
{
    Outcome o;
    for (pugi::xml_node rule : out.children()) {
        EXPECT_STREQ(rule.name(), "Rule");
        const std::string name = rule.attribute("Name").value();
        o.order.push_back(name);
        o.limit[name] = rule.child("Parameter").child_value("Value");
        o.severity[name] = rule.attribute("Severity").value();
    }
    return o;
}
} // namespace

TEST(RuleFileMerge, SettingsFollowTheSideThatChangedThem)
{
    struct Case
    {
        const char* what;
        const char* base;
        const char* theirs;
        const char* ours;
        const char* result;
        size_t changed;
        size_t conflicts;
    };
    const Case cases[] = {
        { "neither changed", "3", "3", "3", "3", 0, 0 },
        { "changed here", "3", "3", "4", "4", 0, 0 },
        { "changed there", "3", "5", "3", "5", 1, 0 },
        { "changed alike on both", "3", "5", "5.0", "5.0", 0, 0 },
        { "changed on both", "3", "5", "4", "4", 0, 1 },
        { "changed back here", "3", "3", "3.000", "3.000", 0, 0 },
        { "numbers written otherwise", "3", "3.0", "3", "3", 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Set base(Rule("A", c.base));
        const Set theirs(Rule("A", c.theirs));
        const Set ours(Rule("A", c.ours));
        pugi::xml_document out;
        const RuleMergeResult r = MergeRuleSets(base.rules, theirs.rules, ours.rules, {}, out.append_child("Out"));
        EXPECT_EQ(Read(out.first_child()).limit["A"], c.result);
        EXPECT_EQ(r.changed.size(), c.changed);
        ASSERT_EQ(r.conflicts.size(), c.conflicts);
        if (c.conflicts) {
            EXPECT_EQ(r.conflicts[0].setting, "Parameter[Limit].Value");
            EXPECT_EQ(r.conflicts[0].base, std::string(c.base));
            EXPECT_EQ(r.conflicts[0].ours, std::string(c.ours));
            EXPECT_EQ(r.conflicts[0].theirs, std::string(c.theirs));
        }
    }
}

TEST(RuleFileMerge, BothSidesChangesMeetInOneRule)
{
    // Theirs raised the criticality and added an attribute; ours changed
    // the limit: the result holds all three.
    const Set base(Rule("A", "3"));
    Set theirsChanged(Rule("A", "3", " Note=\"new\""));
    theirsChanged.rules[0].attribute("Severity").set_value("1");
    const Set ours(Rule("A", "4"));
    pugi::xml_document out;
    const RuleMergeResult r
        = MergeRuleSets(base.rules, theirsChanged.rules, ours.rules, {}, out.append_child("Out"));
    const pugi::xml_node rule = out.first_child().first_child();
    EXPECT_STREQ(rule.child("Parameter").child_value("Value"), "4");
    EXPECT_STREQ(rule.attribute("Severity").value(), "1");
    EXPECT_STREQ(rule.attribute("Note").value(), "new");
    EXPECT_TRUE(r.conflicts.empty());
    std::set<std::string> changed;
    for (const MergeChange& c : r.changed)
        changed.insert(c.setting);
    EXPECT_EQ(changed, (std::set<std::string> { "@Note", "criticality" }));

    // Ours added an element theirs' shape lacks: ours' element takes theirs'
    // change instead.
    Set oursGrown(Rule("A", "4"));
    oursGrown.rules[0].append_child("Extra").text().set("x");
    pugi::xml_document out2;
    const RuleMergeResult r2
        = MergeRuleSets(base.rules, theirsChanged.rules, oursGrown.rules, {}, out2.append_child("Out"));
    const pugi::xml_node grown = out2.first_child().first_child();
    EXPECT_STREQ(grown.child_value("Extra"), "x");
    EXPECT_STREQ(grown.attribute("Severity").value(), "1");
    EXPECT_TRUE(r2.conflicts.empty());
}

TEST(RuleFileMerge, RulesAddedAndRemovedOnEachSide)
{
    struct Case
    {
        const char* what;
        std::string base, theirs, ours;
        std::vector<std::string> order;
        size_t added, removed, conflicts;
    };
    const Case cases[] = {
        { "added there", Rule("A", "3"), Rule("A", "3") + Rule("B", "1"), Rule("A", "3"), { "A", "B" }, 1, 0, 0 },
        { "added here", Rule("A", "3"), Rule("A", "3"), Rule("A", "3") + Rule("C", "1"), { "A", "C" }, 0, 0, 0 },
        { "removed there", Rule("A", "3") + Rule("B", "1"), Rule("A", "3"), Rule("A", "3") + Rule("B", "1"),
            { "A" }, 0, 1, 0 },
        { "removed there, changed here", Rule("A", "3") + Rule("B", "1"), Rule("A", "3"),
            Rule("A", "3") + Rule("B", "2"), { "A", "B" }, 0, 0, 1 },
        { "removed here", Rule("A", "3") + Rule("B", "1"), Rule("A", "3") + Rule("B", "1"), Rule("A", "3"), { "A" },
            0, 0, 0 },
        { "removed here, changed there", Rule("A", "3") + Rule("B", "1"), Rule("A", "3") + Rule("B", "9"),
            Rule("A", "3"), { "A" }, 0, 0, 1 },
        { "added on both alike", Rule("A", "3"), Rule("A", "3") + Rule("B", "1"), Rule("A", "3") + Rule("B", "1"),
            { "A", "B" }, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Set base(c.base), theirs(c.theirs), ours(c.ours);
        pugi::xml_document out;
        const RuleMergeResult r = MergeRuleSets(base.rules, theirs.rules, ours.rules, {}, out.append_child("Out"));
        EXPECT_EQ(Read(out.first_child()).order, c.order);
        EXPECT_EQ(r.added.size(), c.added);
        EXPECT_EQ(r.removed.size(), c.removed);
        EXPECT_EQ(r.conflicts.size(), c.conflicts);
    }
}

TEST(RuleFileMerge, LockedRulesFollowTheirs)
{
    // Ours changed a locked rule and left another locked rule out: both come
    // back as theirs has them, and no conflict is reported.
    const Set base(Rule("A", "3") + Rule("B", "1"));
    const Set theirs(Rule("A", "5") + Rule("B", "2"));
    const Set ours(Rule("A", "4"));
    const std::unordered_set<std::string> locked { RuleIdentity(theirs.rules[0]), RuleIdentity(theirs.rules[1]) };
    pugi::xml_document out;
    const RuleMergeResult r = MergeRuleSets(base.rules, theirs.rules, ours.rules, locked, out.append_child("Out"));
    const Outcome o = Read(out.first_child());
    EXPECT_EQ(o.limit.at("A"), "5");
    EXPECT_EQ(o.limit.at("B"), "2");
    EXPECT_TRUE(r.conflicts.empty());
    EXPECT_EQ(r.added, std::vector<std::string> { "Sheet Metal/B" });
}

TEST(RuleFileMerge, BaselineRulesPairWithFileRules)
{
    // A baseline holds "BaseRule" elements; they pair with "Rule" ones and
    // the result's elements are "Rule" whatever they came from.
    Set base(Rule("A", "3"));
    base.rules[0].set_name("BaseRule");
    const Set theirs(Rule("A", "5") + Rule("B", "1"));
    const Set ours(Rule("a", "3")); // names pair with case ignored
    pugi::xml_document out;
    const RuleMergeResult r = MergeRuleSets(base.rules, theirs.rules, ours.rules, {}, out.append_child("Out"));
    const pugi::xml_node first = out.first_child().first_child();
    EXPECT_STREQ(first.name(), "Rule");
    EXPECT_STREQ(first.child("Parameter").child_value("Value"), "5");
    EXPECT_EQ(r.changed.size(), 1u);
    EXPECT_EQ(r.added, std::vector<std::string> { "Sheet Metal/B" });
}

TEST(RuleFileMerge, OverridesAgainstTheBase)
{
    Set base(Rule("A", "3") + Rule("B", "1") + Rule("D", "1"));
    for (pugi::xml_node rule : base.rules)
        rule.set_name("BaseRule");
    // A changed, B as the base (written otherwise), C added, D left out.
    const Set ours(Rule("A", "4") + Rule("B", "1.0") + Rule("C", "1"));
    const std::vector<RuleOverride> overrides = ListOverrides(base.rules, ours.rules);
    ASSERT_EQ(overrides.size(), 3u);
    EXPECT_EQ(overrides[0].rule, "Sheet Metal/A");
    EXPECT_EQ(overrides[0].setting, "Parameter[Limit].Value");
    EXPECT_EQ(overrides[0].here, std::string("4"));
    EXPECT_EQ(overrides[0].base, std::string("3"));
    EXPECT_EQ(overrides[1].rule, "Sheet Metal/C");
    EXPECT_FALSE(overrides[1].base);
    EXPECT_EQ(overrides[2].rule, "Sheet Metal/D");
    EXPECT_FALSE(overrides[2].here);
    const std::unordered_set<std::string> overriding = OverridingRules(base.rules, ours.rules);
    EXPECT_EQ(overriding.size(), 2u);
    EXPECT_TRUE(overriding.count(RuleIdentity(ours.rules[0])));
    EXPECT_TRUE(overriding.count(RuleIdentity(ours.rules[2])));
}
