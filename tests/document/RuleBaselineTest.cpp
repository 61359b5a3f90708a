// The baseline record of a derived file and a standard's locks, as kept
// elements: read, written, moved with the file.

#include "document/RuleBaseline.h"

#include <gtest/gtest.h>

namespace {
pugi::xml_node Element(pugi::xml_document& document, const char* markup)
{
    EXPECT_TRUE(document.load_string(markup));
    return document.first_child();
}
} // namespace

TEST(RuleBaseline, RecordReadsBackAndFollowsTheFileToAnotherFolder)
{
    pugi::xml_document rules;
    const pugi::xml_node rule
        = Element(rules, "<Rule Name=\"A\" RuleCategory=\"C\" RuleModule=\"M\"><Value>3</Value></Rule>");
    pugi::xml_document locks;
    const pugi::xml_node lock = Element(locks, "<LockedRule Name=\"a\" RuleCategory=\"c\" RuleModule=\"m\"/>");
    const std::vector<std::string> kept { BaselineMarkup(QStringLiteral("/shop/standard.vtr"),
        QStringLiteral("/shop/customers/a.vtr"), QStringLiteral("abc"), RuleUnits { 3, 1 }, { rule }, { lock }) };

    std::optional<Baseline> read;
    QString error;
    ASSERT_TRUE(ReadBaseline(kept, read, error));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, QStringLiteral("../standard.vtr"));
    EXPECT_EQ(read->digest, QStringLiteral("abc"));
    EXPECT_EQ(read->units, (RuleUnits { 3, 1 }));
    ASSERT_EQ(read->rules.size(), 1u);
    EXPECT_STREQ(read->rules[0].name(), "BaseRule");
    EXPECT_STREQ(read->rules[0].child_value("Value"), "3");
    EXPECT_EQ(read->locked.size(), 1u); // names pair with case ignored
    EXPECT_EQ(ResolvedBasePath(read->path, QStringLiteral("/shop/customers/a.vtr")),
        QStringLiteral("/shop/standard.vtr"));

    // Saved to another folder, the path still names the same standard; in
    // the same folder, nothing changes.
    const std::vector<std::string> moved
        = KeptElementsMoved(kept, QStringLiteral("/shop/customers/a.vtr"), QStringLiteral("/shop/x/y/b.vtr"));
    ASSERT_TRUE(ReadBaseline(moved, read, error));
    EXPECT_EQ(read->path, QStringLiteral("../../standard.vtr"));
    EXPECT_EQ(KeptElementsMoved(kept, QStringLiteral("/shop/customers/a.vtr"), QStringLiteral("/shop/customers/b.vtr")),
        kept);

    // No record, a damaged one.
    ASSERT_TRUE(ReadBaseline({}, read, error));
    EXPECT_FALSE(read);
    EXPECT_FALSE(ReadBaseline({ "\t<Baseline Digest=\"x\"/>" }, read, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ReadBaseline({ "\t<Baseline Path=\"a\"><broken" }, read, error));
}

TEST(RuleBaseline, LockingAddsAndRemovesTheStandardsRecord)
{
    std::vector<std::string> kept;
    const QString module = QStringLiteral("Sheet Metal Rules");
    EXPECT_TRUE(SetRuleLocked(kept, module, QStringLiteral("Sheet Metal"), QStringLiteral("A"), true));
    EXPECT_FALSE(SetRuleLocked(kept, module, QStringLiteral("sheet metal"), QStringLiteral("a"), true));
    EXPECT_TRUE(SetRuleLocked(kept, module, QStringLiteral("Sheet Metal"), QStringLiteral("B"), true));
    std::shared_ptr<pugi::xml_document> holder;
    EXPECT_EQ(LockedRuleElements(kept, holder).size(), 2u);
    EXPECT_TRUE(SetRuleLocked(kept, module, QStringLiteral("Sheet Metal"), QStringLiteral("A"), false));
    EXPECT_TRUE(SetRuleLocked(kept, module, QStringLiteral("Sheet Metal"), QStringLiteral("B"), false));
    // A standard without locks keeps no record of them.
    EXPECT_TRUE(kept.empty());
    EXPECT_FALSE(SetRuleLocked(kept, module, QStringLiteral("Sheet Metal"), QStringLiteral("B"), false));
}
