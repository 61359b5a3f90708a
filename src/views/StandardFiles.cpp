#include "views/StandardFiles.h"

#include "VtrRegularFile.h"
#include "VtrXMLDocument.h"
#include "VtrXMLNode.h"
#include "Utilities/VTRUIUtils.h"
#include "document/CanonicalRuleText.h"
#include "document/DocumentLock.h"
#include "document/FileDetails.h"
#include "document/Fingerprint.h"
#include "document/RuleFile.h"
#include "document/RuleKeeper.h"
#include "views/RuleFileCompare.h"

#include <atomic>
#include <tuple>
#include <cstring>
#include <future>
#include <utility>
#include <unordered_set>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

RuleXml::RuleXml()
    : m_document(std::make_unique<VtrXMLDocument>())
{ }

RuleXml::~RuleXml() = default;

bool RuleXml::Load(const QString& path, QString& error)
{
    m_root.reset();
    m_document = std::make_unique<VtrXMLDocument>();
    m_root.reset(m_document->LoadFromFile(path));
    if (!m_root || std::strcmp(m_root->Native().name(), RuleFileNames::kRoot) != 0) {
        error = m_document->LastError().isEmpty() ? QStringLiteral("it is not a rule file") : m_document->LastError();
        m_root.reset();
        return false;
    }
    return true;
}

pugi::xml_node RuleXml::Root() const
{
    return m_root ? m_root->Native() : pugi::xml_node();
}

std::vector<pugi::xml_node> RuleXml::Rules() const
{
    std::vector<pugi::xml_node> rules;
    for (pugi::xml_node rule : Root().children(RuleFileNames::kRule))
        rules.push_back(rule);
    return rules;
}

RuleUnits RuleXml::Units() const
{
    RuleUnits units;
    units.LinearUnit = Root().attribute("Unit").as_int(0);
    units.AngularUnit = Root().attribute("AngularUnit").as_int(0);
    return units;
}

QString UnofferedRuleNames(const std::vector<DroppedRuleElement>& rules)
{
    QStringList names;
    for (const DroppedRuleElement& rule : rules)
        names << QStringLiteral("\"%1\" (module \"%2\")").arg(rule.name, rule.module);
    return names.join(QStringLiteral(", "));
}

std::string KeptMarkup(pugi::xml_node element)
{
    std::string printed;
    VtrXMLNode(element, nullptr).AppendIndentedXMLUtf8(printed, 1);
    while (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    return printed;
}

bool LoadInUnits(const QString& path, const RuleUnits& units, const ModulesOnDemand& modules, QTemporaryDir& scratch,
    RuleXml& out, size_t& unconverted, QString& error)
{
    if (!out.Load(path, error))
        return false;
    if (out.Units() == units)
        return true;
    const ModuleSet* loaded = modules ? modules(error) : nullptr;
    if (!loaded) {
        if (error.isEmpty())
            error = QStringLiteral("the modules cannot be loaded to convert its units");
        return false;
    }
    static std::atomic<int> scratchFiles = 0;
    const QString converted = scratch.filePath(QStringLiteral("converted-%1.vtr").arg(++scratchFiles));
    std::vector<std::string> kept;
    // Rules no loaded module offers stay as they stand, kept aside from the
    // original while it is still loaded.
    pugi::xml_document aside;
    {
        RuleKeeper keeper(*loaded);
        CVTRFileDetails record;
        const bool read = ReadRuleFile(record, path, *loaded);
        for (CVtrRule* rule : record.Rules())
            keeper.Keep(rule);
        kept = record.keptElements;
        if (!read || !WriteConvertedRuleFile(record, units, *loaded, converted)) {
            error = QStringLiteral("its rules cannot be converted to the file's units");
            return false;
        }
        std::unordered_set<std::string> dropped;
        for (const DroppedRuleElement& d : record.droppedRules)
            dropped.insert(RuleIdentityOf(d.module, d.category, d.name));
        if (!dropped.empty())
            for (pugi::xml_node rule : out.Rules())
                if (dropped.count(RuleIdentity(rule)))
                    aside.append_copy(rule);
    }
    if (!out.Load(converted, error))
        return false;
    // The file's kept records go along (a standard's locks).
    for (const std::string& markup : kept) {
        pugi::xml_document record;
        if (record.load_buffer(markup.data(), markup.size(), pugi::parse_default, pugi::encoding_utf8))
            out.Root().append_copy(record.first_child());
    }
    for (pugi::xml_node rule : aside.children()) {
        out.Root().append_copy(rule);
        ++unconverted;
    }
    return true;
}

bool BaselineRulesInUnits(const Baseline& baseline, const RuleUnits& units, const ModulesOnDemand& modules,
    QTemporaryDir& scratch, RuleXml& holder, std::vector<pugi::xml_node>& rules, size_t& unconverted, QString& error)
{
    if (baseline.units == units) {
        rules = baseline.rules;
        return true;
    }
    ScratchRuleFile file(baseline.units);
    for (pugi::xml_node rule : baseline.rules)
        file.root.append_copy(rule).set_name(RuleFileNames::kRule);
    const QString path = scratch.filePath(QStringLiteral("baseline.vtr"));
    if (!file.Save(path)) {
        error = QStringLiteral("its baseline cannot be written to a scratch file");
        return false;
    }
    if (!LoadInUnits(path, units, modules, scratch, holder, unconverted, error))
        return false;
    rules = holder.Rules();
    return true;
}

ScratchRuleFile::ScratchRuleFile(const RuleUnits& units)
{
    root = document.append_child(RuleFileNames::kRoot);
    root.append_attribute("Unit") = units.LinearUnit;
    root.append_attribute("AngularUnit") = units.AngularUnit;
    root.append_attribute("Version") = RuleFileNames::kVersionValue;
}

bool ScratchRuleFile::Save(const QString& path) const
{
    return document.save_file(QFile::encodeName(path).constData(), "\t", pugi::format_indent, pugi::encoding_utf8);
}

std::vector<std::string> MergeKeptRecords(const RuleXml& base, const RuleXml& ours, const RuleXml& theirs)
{
    std::vector<std::string> kept;
    for (const char* name : { BaselineNames::kBaseline, BaselineNames::kLockedRules }) {
        const pugi::xml_node b = base.Root().child(name);
        const pugi::xml_node o = ours.Root().child(name);
        const pugi::xml_node t = theirs.Root().child(name);
        const bool oursAsBase = (!o && !b) || (o && b && SameElement(o, b));
        if (const pugi::xml_node chosen = oursAsBase ? t : o)
            kept.push_back(KeptMarkup(chosen));
    }
    return kept;
}

// ------------------------------------------------------------------ derive

DeriveResult DeriveRuleFile(
    const QString& basePath, const QString& newPath, const std::optional<QString>& password, const ModuleSet& modules)
{
    DeriveResult out;
    const auto refuse = [&out](DeriveOutcome outcome, const QString& message) {
        out.outcome = outcome;
        out.message = message;
        return out;
    };
    QString why;
    if (!VtrIsRegularFile(basePath, &why))
        return refuse(DeriveOutcome::Refused,
            QStringLiteral("%1 is %2").arg(basePath, QFileInfo::exists(basePath) ? why : QStringLiteral("missing")));
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink())
        return refuse(DeriveOutcome::Refused, QStringLiteral("%1 exists").arg(newPath));
    switch (VerifyRuleFileFingerprint(basePath)) {
    case FingerprintStatus::Modified:
        return refuse(DeriveOutcome::Fingerprint,
            QStringLiteral("%1: fingerprint does not match; the standard was changed outside the program")
                .arg(basePath));
    case FingerprintStatus::Unreadable:
        return refuse(DeriveOutcome::Refused, QStringLiteral("%1 cannot be read as a rule file").arg(basePath));
    default:
        break;
    }
    const QString target = QFileInfo(newPath).absoluteFilePath();
    const QString digest = FileDigest(basePath);
    QTemporaryDir scratch;
    RuleKeeper keeper(modules);
    CVTRFileDetails record;
    const bool read = ReadRuleFile(record, basePath, modules);
    for (CVtrRule* rule : record.Rules())
        keeper.Keep(rule);
    if (!read || !scratch.isValid())
        return refuse(DeriveOutcome::Refused, QStringLiteral("%1 cannot be read as a rule file").arg(basePath));
    if (!record.droppedRules.empty())
        return refuse(DeriveOutcome::Refused,
            QStringLiteral("%1 holds %2 rule(s) that no loaded module offers; register their modules first")
                .arg(basePath)
                .arg(record.droppedRules.size()));
    // The base rules recorded are the rules as the new file holds them, so
    // that a fresh file overrides nothing.
    const std::vector<std::string> baseKept = record.keptElements;
    const QString asWritten = scratch.filePath(QStringLiteral("base.vtr"));
    record.keptElements.clear();
    record.passwordProtected = false;
    RuleXml written;
    QString error;
    if (!WriteRuleFile(record, asWritten, modules) || !written.Load(asWritten, error))
        return refuse(DeriveOutcome::Refused, QStringLiteral("%1 cannot be copied").arg(basePath));
    std::shared_ptr<pugi::xml_document> locksHolder;
    record.keptElements = { BaselineMarkup(QFileInfo(basePath).absoluteFilePath(), target, digest, record.units,
        written.Rules(), LockedRuleElements(baseKept, locksHolder)) };
    record.name = target;
    record.createdBy = LoggedOnUserName();
    record.createdOn = FormatCreatedOn(QDateTime::currentDateTime());
    record.passwordProtected = password.has_value();
    record.password = password.value_or(QString());

    // As a save does: the new file's lock first.
    DocumentLock lock;
    const FileErrorCause cause = lock.Acquire(target, false);
    if (cause == FileErrorCause::SharingViolation)
        return refuse(DeriveOutcome::Held, QStringLiteral("%1 is open for writing elsewhere").arg(target));
    if (cause != FileErrorCause::None || !WriteRuleFile(record, target, modules))
        return refuse(DeriveOutcome::Refused, QStringLiteral("%1 cannot be written").arg(target));
    out.outcome = DeriveOutcome::Done;
    out.rules = record.RuleCount();
    return out;
}

// ------------------------------------------------------------------ update

bool TakeBaseline(const RuleXml& file, std::optional<Baseline>& baseline, QString& error)
{
    const pugi::xml_node record = file.Root().child(BaselineNames::kBaseline);
    if (!record) {
        error = QStringLiteral("it was not made from a standard (it has no baseline)");
        return false;
    }
    baseline.emplace();
    if (!ReadBaselineElement(record, *baseline, error)) {
        baseline.reset();
        return false;
    }
    return true;
}

bool PlanStandardUpdate(const RuleXml& file, const QString& absolutePath, const ModulesOnDemand& modules,
    QTemporaryDir& scratch, StandardUpdate& out, QString& error)
{
    std::optional<Baseline> baseline;
    if (!TakeBaseline(file, baseline, error))
        return false;
    out.basePath = ResolvedBasePath(baseline->path, absolutePath);
    QString why;
    if (!VtrIsRegularFile(out.basePath, &why)) {
        error = QStringLiteral("the standard %1 is %2")
                    .arg(out.basePath, QFileInfo::exists(out.basePath) ? why : QStringLiteral("missing"));
        return false;
    }
    if (!scratch.isValid()) {
        error = QStringLiteral("no scratch folder can be made");
        return false;
    }
    RuleXml base;
    RuleXml ancestor;
    const RuleUnits units = file.Units();
    if (!LoadInUnits(out.basePath, units, modules, scratch, base, out.unconvertedStandard, error)) {
        error = QStringLiteral("the standard %1 cannot be read: %2").arg(out.basePath, error);
        return false;
    }
    std::vector<pugi::xml_node> ancestorRules;
    if (!BaselineRulesInUnits(
            *baseline, units, modules, scratch, ancestor, ancestorRules, out.unconvertedBaseline, error))
        return false;
    std::vector<pugi::xml_node> locks;
    std::unordered_set<std::string> locked;
    for (pugi::xml_node lock : base.Root().child(BaselineNames::kLockedRules).children(BaselineNames::kLockedRule)) {
        locks.push_back(lock);
        locked.insert(RuleIdentity(lock));
    }
    const std::vector<pugi::xml_node> baseRules = base.Rules();
    // The file's baseline moves on to the standard as it is now. Its record
    // is written beside the merge, on the other core: both only read the
    // standard's rules, and the merge writes to a document of its own.
    std::future<std::pair<QString, std::string>> record = std::async(
        std::launch::async, [&out, &absolutePath, &units, &baseRules, &locks] {
            const QString digest = FileDigest(out.basePath);
            return std::make_pair(digest, BaselineMarkup(out.basePath, absolutePath, digest, units, baseRules, locks));
        });
    out.merged = std::make_unique<ScratchRuleFile>(units);
    out.result = MergeRuleSets(ancestorRules, baseRules, file.Rules(), locked, out.merged->root);
    // The file's other kept records stay.
    out.kept.clear();
    for (pugi::xml_node child : file.Root().children())
        if (child.type() == pugi::node_element && IsKeptRootElement(child.name())
            && std::strcmp(child.name(), BaselineNames::kBaseline) != 0)
            out.kept.push_back(KeptMarkup(child));
    auto [digest, markup] = record.get();
    out.kept.push_back(std::move(markup));
    out.recordMoves = digest != baseline->digest || !(baseline->units == units);
    return true;
}

// ------------------------------------------------------------------ merge

bool PlanMerge(const QString& basePath, const QString& oursPath, const QString& theirsPath,
    const ModulesOnDemand& modules, QTemporaryDir& scratch, MergePlan& out, QString& failedPath, QString& error)
{
    RuleXml base;
    RuleXml ours;
    RuleXml theirs;
    // Three separate documents: read side by side, each on its own thread.
    QString baseError;
    QString theirsError;
    std::future<bool> baseRead = std::async(std::launch::async, [&] { return base.Load(basePath, baseError); });
    std::future<bool> theirsRead = std::async(std::launch::async, [&] { return theirs.Load(theirsPath, theirsError); });
    const bool oursOk = ours.Load(oursPath, error);
    const bool baseOk = baseRead.get();
    const bool theirsOk = theirsRead.get();
    if (!oursOk) {
        failedPath = oursPath;
        return false;
    }
    const RuleUnits units = ours.Units();
    // Files in other units are converted one after the other: the modules
    // serve one caller at a time.
    for (auto [path, xml, ok, why, unconverted] :
        { std::tuple { &basePath, &base, baseOk, &baseError, &out.unconvertedBase },
            std::tuple { &theirsPath, &theirs, theirsOk, &theirsError, &out.unconvertedTheirs } }) {
        if (!ok) {
            failedPath = *path;
            error = *why;
            return false;
        }
        if (!(xml->Units() == units)
            && (!scratch.isValid() || !LoadInUnits(*path, units, modules, scratch, *xml, *unconverted, error))) {
            failedPath = *path;
            return false;
        }
    }
    out.merged = std::make_unique<ScratchRuleFile>(units);
    out.result = MergeRuleSets(base.Rules(), theirs.Rules(), ours.Rules(), {}, out.merged->root);
    out.kept = MergeKeptRecords(base, ours, theirs);
    return true;
}
