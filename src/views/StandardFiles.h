#pragma once

#include "RuleUnits.h"
#include "document/RuleBaseline.h"
#include "views/RuleFileMerge.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include <pugixml.hpp>

class QTemporaryDir;
class VtrXMLDocument;
class VtrXMLNode;
struct DroppedRuleElement;
struct ModuleSet;

// Files made from a shop's standard, for the window and the command line
// alike: deriving one, reading it in a given pair of units, and planning an
// update from its standard. Nothing here shows a window or prints.

// The modules, loaded only when a conversion of units needs them; null
// with the reason when they cannot be.
using ModulesOnDemand = std::function<const ModuleSet*(QString& error)>;

// A rule file's XML: its root and rules.
class RuleXml
{
public:
    RuleXml();
    ~RuleXml();
    RuleXml(const RuleXml&) = delete;
    RuleXml& operator=(const RuleXml&) = delete;

    // False with the reason when path is not a readable rule file.
    bool Load(const QString& path, QString& error);
    pugi::xml_node Root() const;
    std::vector<pugi::xml_node> Rules() const;
    RuleUnits Units() const;

private:
    std::unique_ptr<VtrXMLDocument> m_document;
    std::unique_ptr<VtrXMLNode> m_root;
};

// Rules no loaded module offers, named for a message: "\"Name\" (module
// \"Module\")", joined by commas.
QString UnofferedRuleNames(const std::vector<DroppedRuleElement>& rules);

// An element as a read of the file keeps it (indented as a save writes it).
std::string KeptMarkup(pugi::xml_node element);

// The file at path loaded into out with its rules in units: as it stands
// when they are its units, else converted through the modules. Rules no
// loaded module offers are taken as they stand; unconverted counts them.
// The file's kept records go along.
bool LoadInUnits(const QString& path, const RuleUnits& units, const ModulesOnDemand& modules, QTemporaryDir& scratch,
    RuleXml& out, size_t& unconverted, QString& error);

// A baseline's rules in units: as recorded when they are its units, else
// written as a rule file of their own units and converted (holder keeps
// them).
bool BaselineRulesInUnits(const Baseline& baseline, const RuleUnits& units, const ModulesOnDemand& modules,
    QTemporaryDir& scratch, RuleXml& holder, std::vector<pugi::xml_node>& rules, size_t& unconverted, QString& error);

// A rule file in the making, for a document to take its rules: merged
// rules appended to its root.
struct ScratchRuleFile
{
    pugi::xml_document document;
    pugi::xml_node root;
    explicit ScratchRuleFile(const RuleUnits& units);
    bool Save(const QString& path) const;
};

// The kept records of a merge: theirs' where ours left them as base had
// them, else ours'.
std::vector<std::string> MergeKeptRecords(const RuleXml& base, const RuleXml& ours, const RuleXml& theirs);

// ------------------------------------------------------------------ derive

enum class DeriveOutcome { Done, Refused, Fingerprint, Held };

struct DeriveResult
{
    DeriveOutcome outcome = DeriveOutcome::Refused;
    QString message; // why, when not done: a sentence that names the file
    int rules = 0; // rules the new file holds
};

// Makes newPath (which must not exist) from the standard at basePath: its
// rules and settings, and a baseline record naming it (relative to newPath
// where it can be), its digest, its rules as the new file holds them and
// its locks. Written through the new file's lock; protected when a
// password is given. A standard with rules no loaded module offers is
// refused: the new file would lack them.
DeriveResult DeriveRuleFile(
    const QString& basePath, const QString& newPath, const std::optional<QString>& password, const ModuleSet& modules);

// ------------------------------------------------------------------ update

struct StandardUpdate
{
    QString basePath; // the standard, resolved
    RuleMergeResult result;
    std::unique_ptr<ScratchRuleFile> merged; // the file's rules afterwards
    std::vector<std::string> kept; // its kept records afterwards (the baseline moved on)
    bool recordMoves = false; // the standard or the units changed since the baseline
    // Rules taken without converting their units, of the standard and of
    // the file's baseline.
    size_t unconvertedStandard = 0;
    size_t unconvertedBaseline = 0;
    // Whether an update would change the file at all.
    bool Needed() const { return result.Changes() || recordMoves; }
};

// The baseline record of a file read as RuleXml: none with the reason in
// error (the file was not made from a standard, or the record is damaged).
bool TakeBaseline(const RuleXml& file, std::optional<Baseline>& baseline, QString& error);

// Plans the update of file (at absolutePath, in its own units) from its
// standard: the standard's changes since the baseline merged into the
// file's rules, its locks applied. False with the reason when the file has
// no baseline or the standard cannot be read.
bool PlanStandardUpdate(const RuleXml& file, const QString& absolutePath, const ModulesOnDemand& modules,
    QTemporaryDir& scratch, StandardUpdate& out, QString& error);

// ------------------------------------------------------------------ merge

struct MergePlan
{
    RuleMergeResult result;
    std::unique_ptr<ScratchRuleFile> merged; // the merged rules, in ours' units
    std::vector<std::string> kept; // the merged file's kept records (MergeKeptRecords)
    size_t unconvertedBase = 0; // rules of base and theirs taken without converting their units
    size_t unconvertedTheirs = 0;
};

// Merges theirs' changes since base into ours, in ours' units. The three
// files are read side by side; a file in other units is then converted
// through the modules. False with the reason, and the file it concerns in
// failedPath, when one cannot be read.
bool PlanMerge(const QString& basePath, const QString& oursPath, const QString& theirsPath,
    const ModulesOnDemand& modules, QTemporaryDir& scratch, MergePlan& out, QString& failedPath, QString& error);
