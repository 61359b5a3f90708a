#include "views/DocumentStandard.h"

#include "ConcreteVTRRule.h"
#include "VtrRule.h"
#include "VtrXMLNode.h"
#include "document/CanonicalRuleText.h"
#include "document/FileDetails.h"
#include "document/RuleDocViewLink.h"
#include "document/RuleFile.h"
#include "document/RuleKeeper.h"
#include "document/VTRRuleBuilderDoc.h"
#include "views/RuleDefaultsMarks.h"
#include "views/RuleFileCompare.h"
#include "views/RuleListModel.h"

#include <cstdlib>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// The updated rules as PlanDocumentUpdate writes them for the document to take.
QString PlannedRulesFile(const QTemporaryDir& scratch)
{
    return scratch.filePath(QStringLiteral("planned.vtr"));
}

ModulesOnDemand ModulesOf(const CVTRRuleBuilderDoc& doc)
{
    return [&doc](QString&) -> const ModuleSet* { return &doc.Modules(); };
}

QString Shown(const std::optional<std::string>& text)
{
    return text ? QString::fromStdString(*text) : QStringLiteral("(none)");
}

// A value as the list shows it: criticality codes as their words, ticks as
// yes and no.
QString ShownValue(const std::string& setting, const std::optional<std::string>& text)
{
    if (text && setting == "criticality")
        if (const int code = std::atoi(text->c_str()); code >= 1 && code <= 5)
            return RuleListModel::CriticalityWord(code);
    if (text && setting == "ticked" && (*text == "0" || *text == "1"))
        return *text == "1" ? QStringLiteral("yes") : QStringLiteral("no");
    return Shown(text);
}
} // namespace

std::optional<Baseline> DocumentBaseline(const CVTRRuleBuilderDoc& doc, QString* error)
{
    std::optional<Baseline> baseline;
    QString why;
    if (!ReadBaseline(doc.FileDetails().keptElements, baseline, why)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    return baseline;
}

bool IsDerivedDocument(const CVTRRuleBuilderDoc& doc)
{
    return FindKeptElement(doc.FileDetails().keptElements, BaselineNames::kBaseline).has_value();
}

std::string StandardIdentity(const CVtrRule& rule)
{
    return RuleIdentityOf(rule.GetRuleModuleName(), rule.GetRuleCategory(), rule.GetRuleName());
}

std::unordered_set<std::string> StandardLocks(const CVTRRuleBuilderDoc& doc)
{
    std::optional<Baseline> baseline = DocumentBaseline(doc);
    return baseline ? std::move(baseline->locked) : std::unordered_set<std::string>();
}

std::unique_ptr<RuleStandardView> StandardViewOf(const CVTRRuleBuilderDoc& doc, const CVtrRule& rule)
{
    const std::optional<Baseline> baseline = DocumentBaseline(doc);
    if (!baseline)
        return nullptr;
    auto view = std::make_unique<RuleStandardView>();
    const std::string identity = StandardIdentity(rule);
    view->locked = baseline->locked.count(identity) > 0;
    view->standardName = QFileInfo(baseline->path).fileName();
    pugi::xml_node found;
    for (pugi::xml_node base : baseline->rules)
        if (RuleIdentity(base) == identity) {
            found = base;
            break;
        }
    if (!found)
        return view;
    // The module makes the rule of the element, as a read of the file would.
    pugi::xml_document holder;
    pugi::xml_node element = holder.append_copy(found);
    element.set_name(RuleFileNames::kRule);
    VtrXMLNode node(element, nullptr);
    RuleKeeper keeper(doc.Modules());
    CVtrRule* made = MakeRuleFromElement(&node, doc.Modules());
    keeper.Keep(made);
    if (const auto* concrete = dynamic_cast<const ConcreteVTRRule*>(made)) {
        view->rule = std::make_unique<ConcreteVTRRule>(*concrete);
        const RuleUnits to = doc.CurrentUnits();
        if (!(baseline->units == to))
            view->rule->UpdateRule(&baseline->units, &to);
    }
    return view;
}

std::unordered_set<std::string> LocksInStandard(const CVTRRuleBuilderDoc& doc)
{
    std::shared_ptr<pugi::xml_document> holder;
    std::unordered_set<std::string> locks;
    for (pugi::xml_node lock : LockedRuleElements(doc.FileDetails().keptElements, holder))
        locks.insert(RuleIdentity(lock));
    return locks;
}

bool IsLockedInStandard(const CVTRRuleBuilderDoc& doc, const CVtrRule& rule)
{
    return LocksInStandard(doc).count(StandardIdentity(rule)) > 0;
}

size_t SetLockedInStandard(CVTRRuleBuilderDoc& doc, const QList<CVtrRule*>& rules, bool locked)
{
    if (doc.IsReadOnly())
        return 0;
    std::vector<LockedRuleName> names;
    names.reserve(static_cast<size_t>(rules.size()));
    for (const CVtrRule* rule : rules)
        names.push_back({ rule->GetRuleModuleName(), rule->GetRuleCategory(), rule->GetRuleName() });
    const size_t changed = SetRulesLocked(doc.FileDetails().keptElements, names, locked);
    if (changed > 0)
        doc.SetModifiedFlag(true);
    return changed;
}

bool WriteStandardRules(CVTRRuleBuilderDoc& doc, QTemporaryDir& scratch, const QString& path, QString& error)
{
    const std::optional<Baseline> baseline = DocumentBaseline(doc, &error);
    if (!baseline)
        return false;
    RuleXml holder;
    std::vector<pugi::xml_node> rules;
    size_t unconverted = 0;
    if (!BaselineRulesInUnits(
            *baseline, doc.CurrentUnits(), ModulesOf(doc), scratch, holder, rules, unconverted, error))
        return false;
    ScratchRuleFile base(doc.CurrentUnits());
    for (pugi::xml_node rule : rules)
        base.root.append_copy(rule).set_name(RuleFileNames::kRule);
    if (!base.Save(path)) {
        error = QStringLiteral("a scratch file cannot be written");
        return false;
    }
    return true;
}

size_t StandardRecordKey(const CVTRRuleBuilderDoc& doc)
{
    const std::vector<std::string>& kept = doc.FileDetails().keptElements;
    const std::optional<size_t> at = FindKeptElement(kept, BaselineNames::kBaseline);
    if (!at)
        return 0;
    const RuleUnits units = doc.CurrentUnits();
    return std::hash<std::string>()(kept[*at]) ^ (static_cast<size_t>(units.LinearUnit) * 31u + 7u)
        ^ (static_cast<size_t>(units.AngularUnit) << 16);
}

bool FindOverridingRules(const QString& currentPath, const QString& basePath, QHash<QString, QStringList>& out)
{
    out.clear();
    RuleXml current;
    RuleXml base;
    QString error;
    if (!current.Load(currentPath, error) || !base.Load(basePath, error))
        return false;
    for (const RuleOverride& o : ListOverrides(base.Rules(), current.Rules())) {
        const QString key = QString::fromStdString(RuleIdentity(o.element));
        QString line;
        if (o.setting.empty())
            line = o.here ? QStringLiteral("not in the standard") : QStringLiteral("left out here");
        else
            line = QStringLiteral("%1: %2 (standard %3)")
                       .arg(QString::fromStdString(o.setting), ShownValue(o.setting, o.here),
                           ShownValue(o.setting, o.base));
        out[key].append(line);
    }
    return true;
}

QHash<const CVtrRule*, QStringList> OverridingListedRules(
    const QList<CVtrRule*>& listed, const QHash<QString, QStringList>& found)
{
    QHash<const CVtrRule*, QStringList> out;
    if (found.isEmpty())
        return out;
    for (const CVtrRule* rule : listed) {
        const auto it = found.constFind(QString::fromStdString(StandardIdentity(*rule)));
        if (it != found.constEnd())
            out.insert(rule, it.value());
    }
    return out;
}

bool PlanDocumentUpdate(CVTRRuleBuilderDoc& doc, QTemporaryDir& scratch, StandardUpdate& out, QString& error)
{
    if (!scratch.isValid()) {
        error = QStringLiteral("no scratch folder can be made");
        return false;
    }
    const QString here = scratch.filePath(QStringLiteral("document.vtr"));
    RuleXml file;
    if (!doc.WriteAsItStands(here) || !file.Load(here, error)) {
        error = QStringLiteral("the document's rules cannot be written to a scratch file");
        return false;
    }
    const QString absolute = QFileInfo(doc.GetPathName()).absoluteFilePath();
    if (!PlanStandardUpdate(file, absolute, ModulesOf(doc), scratch, out, error))
        return false;
    // A rule of the result that no loaded module offers could not be held:
    // the update is refused before anything changes, or the rule would be
    // lost while the baseline records it as taken. The file written for the
    // check is the one the document takes.
    const QString merged = PlannedRulesFile(scratch);
    if (!out.merged->Save(merged)) {
        error = QStringLiteral("the updated rules cannot be written to a scratch file");
        return false;
    }
    RuleKeeper keeper(doc.Modules());
    CVTRFileDetails record;
    const bool read = ReadRuleFile(record, merged, doc.Modules());
    for (CVtrRule* rule : record.Rules())
        keeper.Keep(rule);
    if (!read) {
        error = QStringLiteral("the updated rules cannot be read back");
        return false;
    }
    if (!record.droppedRules.empty()) {
        error = QStringLiteral("%1 rule(s) of the standard are offered by no loaded module: %2; register their "
                               "modules first")
                    .arg(record.droppedRules.size())
                    .arg(UnofferedRuleNames(record.droppedRules));
        return false;
    }
    return true;
}

bool ApplyDocumentUpdate(CVTRRuleBuilderDoc& doc, const StandardUpdate& update, QTemporaryDir& scratch, QString& error)
{
    if (doc.IsReadOnly()) {
        error = QStringLiteral("the document is read-only");
        return false;
    }
    if (!doc.ReplaceFileRules(PlannedRulesFile(scratch))) {
        error = QStringLiteral("the updated rules cannot be read back");
        return false;
    }
    doc.FileDetails().keptElements = update.kept;
    doc.UpdateAllViews(UpdateHint::ModulesChanged);
    doc.SetModifiedFlag(true);
    return true;
}

std::vector<UpdatePreviewLine> UpdatePreviewLines(const RuleMergeResult& result)
{
    std::vector<UpdatePreviewLine> lines;
    lines.reserve(result.changed.size() + result.added.size() + result.removed.size() + result.conflicts.size());
    for (const MergeConflict& c : result.conflicts)
        lines.push_back({ QStringLiteral("conflict"), QString::fromStdString(c.rule),
            c.setting.empty() ? QString::fromStdString(c.what) : QString::fromStdString(c.setting),
            ShownValue(c.setting, c.ours), ShownValue(c.setting, c.theirs) });
    for (const MergeChange& c : result.changed)
        lines.push_back({ QStringLiteral("change"), QString::fromStdString(c.rule), QString::fromStdString(c.setting),
            ShownValue(c.setting, c.from), ShownValue(c.setting, c.to) });
    for (const std::string& r : result.added)
        lines.push_back({ QStringLiteral("add"), QString::fromStdString(r), QString(), QString(), QString() });
    for (const std::string& r : result.removed)
        lines.push_back({ QStringLiteral("remove"), QString::fromStdString(r), QString(), QString(), QString() });
    return lines;
}
