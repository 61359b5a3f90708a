#pragma once

#include "document/RuleBaseline.h"
#include "views/RuleStandardContext.h"
#include "views/StandardFiles.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CVTRRuleBuilderDoc;
class CVtrRule;
class QTemporaryDir;

// An open document and the standard it was made from, or the standard
// itself, as the window uses them: which rules a standard locks, what the
// standard says of a rule, which rules override it, and an update from it
// previewed before the document takes it.

// The document's baseline; none when it was not made from a standard (or
// its record is damaged: error says so when given).
std::optional<Baseline> DocumentBaseline(const CVTRRuleBuilderDoc& doc, QString* error = nullptr);

// Whether the document was made from a standard.
bool IsDerivedDocument(const CVTRRuleBuilderDoc& doc);

// The identity of a rule as baselines and locks name it (module, category
// and name, case aside).
std::string StandardIdentity(const CVtrRule& rule);

// The identities of the rules the document's standard locks (none when it
// was not made from a standard).
std::unordered_set<std::string> StandardLocks(const CVTRRuleBuilderDoc& doc);

// What the document's standard says of a rule, for its editor: the rule as
// the standard held it, in the document's units, and whether it is locked.
// Null when the document was not made from a standard.
std::unique_ptr<RuleStandardView> StandardViewOf(const CVTRRuleBuilderDoc& doc, const CVtrRule& rule);

// In a standard (a document not made from one): whether the rule is locked,
// and locking or unlocking it, which marks the document modified. False
// when nothing changed.
// The identities of the rules a standard locks, read once.
std::unordered_set<std::string> LocksInStandard(const CVTRRuleBuilderDoc& doc);
bool IsLockedInStandard(const CVTRRuleBuilderDoc& doc, const CVtrRule& rule);
// Locks or unlocks the rules at once; the number whose lock changed.
size_t SetLockedInStandard(CVTRRuleBuilderDoc& doc, const QList<CVtrRule*>& rules, bool locked);

// Override marks, in steps so that the comparison can run off the
// window's thread: the standard's rules in the document's units written to
// a file (again only when StandardRecordKey changes) and the document as it
// stands written to another (WriteAsItStands), on the thread that owns the
// rules; then the two compared (any thread). The result maps
// the rule's identity to what is overridden ("criticality: Critical (standard Medium)",
// "left out here"), one entry per rule.
bool WriteStandardRules(CVTRRuleBuilderDoc& doc, QTemporaryDir& scratch, const QString& path, QString& error);
// Changes whenever the baseline record or the document's units do.
size_t StandardRecordKey(const CVTRRuleBuilderDoc& doc);
// (The keys are rule identities: module, category and name.)
bool FindOverridingRules(const QString& currentPath, const QString& basePath, QHash<QString, QStringList>& out);
// The listed rules the result names, for RuleListController::SetOverriding.
QHash<const CVtrRule*, QStringList> OverridingListedRules(
    const QList<CVtrRule*>& listed, const QHash<QString, QStringList>& found);

// The update of the document from its standard, as it stands (saved or
// not): planned, for a preview, then applied with the same scratch folder
// (the plan leaves the updated rules there). Planning refuses a result
// holding rules no loaded module offers. Applying takes the merged
// rules and the moved baseline into the document (modified, not saved).
bool PlanDocumentUpdate(CVTRRuleBuilderDoc& doc, QTemporaryDir& scratch, StandardUpdate& out, QString& error);
bool ApplyDocumentUpdate(CVTRRuleBuilderDoc& doc, const StandardUpdate& update, QTemporaryDir& scratch, QString& error);

// One line of a preview: "change", "add", "remove" or "conflict", the
// rule, the setting, the value here and the standard's.
struct UpdatePreviewLine
{
    QString what;
    QString rule;
    QString setting;
    QString here;
    QString standard;
};
std::vector<UpdatePreviewLine> UpdatePreviewLines(const RuleMergeResult& result);
