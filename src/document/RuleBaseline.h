#pragma once

#include "RuleUnits.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <QString>

#include <pugixml.hpp>

// A file made from a shop's standard keeps a baseline record: a root child
// that rule readers skip, naming the standard and holding its rules as they
// were when the file was made or last updated from it.
//
//   <Baseline Path="../standard.vtr" Digest="9f2c..." Unit="0" AngularUnit="0">
//       <BaseRule Name="..." RuleModule="..." ...>...</BaseRule>
//       <LockedRule Name="..." RuleCategory="..." RuleModule="..."/>
//   </Baseline>
//
// A setting of the file that differs from its base rule is an override; so
// is a rule the file holds that the base did not, or leaves out that the
// base held. Every change (configure, reset, units, ticking) marks or
// clears overrides without bookkeeping, and setting a value back to the
// base's clears it. Base rules are elements named "BaseRule", not "Rule",
// so that no reader takes them for the file's rules.
//
// A standard may lock rules: a "LockedRules" root child lists them, and the
// files made from it copy the list into their baseline.
namespace BaselineNames {
inline constexpr char kBaseline[] = "Baseline";
inline constexpr char kBaseRule[] = "BaseRule";
inline constexpr char kLockedRules[] = "LockedRules";
inline constexpr char kLockedRule[] = "LockedRule";
} // namespace BaselineNames

struct Baseline
{
    QString path; // the standard, as recorded (relative to the file where it can be)
    QString digest; // SHA-256 of the standard's bytes when recorded, hex
    RuleUnits units; // the units the base rules are recorded in
    std::shared_ptr<pugi::xml_document> document; // holds the record; rules point into it
    std::vector<pugi::xml_node> rules; // the "BaseRule" elements, in order
    std::unordered_set<std::string> locked; // identities (RuleIdentity) of locked rules
};

// The index in kept of the element named name, or none.
std::optional<size_t> FindKeptElement(const std::vector<std::string>& kept, const char* name);

// Reads a file's baseline from its kept elements: none when it has none;
// false with the reason when the record is damaged.
bool ReadBaseline(const std::vector<std::string>& kept, std::optional<Baseline>& out, QString& error);

// Reads a baseline record element in place (out's rules point into it).
bool ReadBaselineElement(pugi::xml_node record, Baseline& out, QString& error);

// Appends the record to parent, as BaselineMarkup describes it.
pugi::xml_node AppendBaseline(pugi::xml_node parent, const QString& basePath, const QString& derivedFile,
    const QString& digest, const RuleUnits& units, const std::vector<pugi::xml_node>& rules,
    const std::vector<pugi::xml_node>& locked);

// The record's markup, indented as a save writes it: the standard's path
// (relative to derivedFile), its digest, the units of rules, the rules
// (elements of any name, written as "BaseRule") and the locked identities'
// elements.
std::string BaselineMarkup(const QString& basePath, const QString& derivedFile, const QString& digest,
    const RuleUnits& units, const std::vector<pugi::xml_node>& rules, const std::vector<pugi::xml_node>& locked);

// The standard's path for a file's recorded one.
QString ResolvedBasePath(const QString& recorded, const QString& derivedFile);

// kept as a save to another file must write it: a baseline's relative path
// still names the same standard.
std::vector<std::string> KeptElementsMoved(
    const std::vector<std::string>& kept, const QString& fromFile, const QString& toFile);

// SHA-256 of a file's bytes, hex; empty when it cannot be read.
QString FileDigest(const QString& path);

// The "LockedRule" elements of a standard's kept "LockedRules" (none when
// it has none). The document holding them is kept in holder.
std::vector<pugi::xml_node> LockedRuleElements(
    const std::vector<std::string>& kept, std::shared_ptr<pugi::xml_document>& holder);

// A rule as a standard's lock names it.
struct LockedRuleName
{
    QString module;
    QString category;
    QString name;
};

// Locks (or unlocks) the rules in kept's record of locks, read and written
// once for all of them; the number whose lock changed.
size_t SetRulesLocked(std::vector<std::string>& kept, const std::vector<LockedRuleName>& rules, bool locked);

// Locks (or unlocks) the rule named by module, category and name in kept.
// False when it was so already.
bool SetRuleLocked(
    std::vector<std::string>& kept, const QString& module, const QString& category, const QString& name, bool locked);
