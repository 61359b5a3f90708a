// derive, overrides, update and merge: files made from a shop's standard.
// A derived file is an ordinary rule file with a baseline record (the
// standard's path and digest, and its rules as they were); its overrides
// are the settings that differ from that record. update merges the
// standard's changes since into the file; merge does the same for three
// versions of one file, for version control. Both compare in the file's
// units (the others are converted through the modules) and write through
// the document's lock and save path.

#include "CliContext.h"
#include "CliDocument.h"
#include "Commands.h"
#include "ExitCodes.h"
#include "RuleKeeper.h"

#include "VtrRegularFile.h"
#include "VtrXMLDocument.h"
#include "VtrXMLNode.h"
#include "document/CanonicalRuleText.h"
#include "document/DocumentLock.h"
#include "document/Fingerprint.h"
#include "document/RuleBaseline.h"
#include "document/RuleDocViewLink.h"
#include "document/RuleFile.h"
#include "document/VTRRuleBuilderDoc.h"
#include "views/RuleFileCompare.h"
#include "views/RuleFileMerge.h"
#include "Utilities/VTRUIUtils.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {
void Say(const char* command, const QString& text)
{
    std::fprintf(stderr, "vtrpro-rules %s: %s\n", command, qUtf8Printable(text));
}

// A rule file's XML: its root and rules.
class RuleXml
{
public:
    bool Load(const QString& path, QString& error)
    {
        m_root.reset(m_document.LoadFromFile(path));
        if (!m_root || std::strcmp(m_root->Native().name(), RuleFileNames::kRoot) != 0) {
            error = m_document.LastError().isEmpty() ? QStringLiteral("it is not a rule file") : m_document.LastError();
            return false;
        }
        return true;
    }
    pugi::xml_node Root() const { return m_root->Native(); }
    std::vector<pugi::xml_node> Rules() const
    {
        std::vector<pugi::xml_node> rules;
        for (pugi::xml_node rule : Root().children(RuleFileNames::kRule))
            rules.push_back(rule);
        return rules;
    }
    RuleUnits Units() const
    {
        RuleUnits units;
        units.LinearUnit = Root().attribute("Unit").as_int(0);
        units.AngularUnit = Root().attribute("AngularUnit").as_int(0);
        return units;
    }

private:
    VtrXMLDocument m_document;
    std::unique_ptr<VtrXMLNode> m_root;
};

// An element as a read of the file keeps it.
std::string Kept(pugi::xml_node element)
{
    std::string printed;
    VtrXMLNode(element, nullptr).AppendIndentedXMLUtf8(printed, 1);
    while (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    return printed;
}

// Refuses what is not a regular file; 0 when it is.
int CheckRegular(const char* command, const QString& path)
{
    QString why;
    if (VtrIsRegularFile(path, &why))
        return ExitCode::kDone;
    Say(command, QStringLiteral("%1 is %2; nothing was changed")
                     .arg(path, QFileInfo::exists(path) ? why : QStringLiteral("missing")));
    return ExitCode::kRefused;
}

// The file at path loaded into out with its rules in units: as it stands
// when they are its units, else converted through the modules (rules no
// loaded module offers are taken as they stand, said on stderr).
bool LoadInUnits(const char* command, const QString& path, const RuleUnits& units, QTemporaryDir& scratch,
    RuleXml& out, QString& error)
{
    if (!out.Load(path, error))
        return false;
    if (out.Units() == units)
        return true;
    static int scratchFiles = 0;
    const QString converted = scratch.filePath(QStringLiteral("converted-%1.vtr").arg(++scratchFiles));
    std::vector<std::string> kept;
    // Rules no loaded module offers stay as they stand, kept aside from the
    // original while it is still loaded.
    pugi::xml_document aside;
    {
        CliContext cli;
        if (cli.Start() != 0) {
            error = QStringLiteral("the modules cannot be loaded to convert its units");
            return false;
        }
        RuleKeeper keeper(cli.Modules());
        CVTRFileDetails record;
        const bool read = ReadRuleFile(record, path, cli.Modules());
        for (CVtrRule* rule : record.Rules())
            keeper.Keep(rule);
        kept = record.keptElements;
        if (!read || !WriteConvertedRuleFile(record, units, cli.Modules(), converted)) {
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
    size_t unconverted = 0;
    for (pugi::xml_node rule : aside.children()) {
        out.Root().append_copy(rule);
        ++unconverted;
    }
    if (unconverted > 0)
        Say(command, QStringLiteral("%1 rule(s) of %2 are offered by no loaded module and are taken without "
                                    "converting their units")
                         .arg(unconverted)
                         .arg(path));
    return true;
}

// A baseline's rules in units: written as a rule file of their own units
// and loaded as LoadInUnits does.
bool LoadBaselineInUnits(const char* command, const Baseline& baseline, const RuleUnits& units,
    QTemporaryDir& scratch, RuleXml& out, QString& error)
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(RuleFileNames::kRoot);
    root.append_attribute("Unit") = baseline.units.LinearUnit;
    root.append_attribute("AngularUnit") = baseline.units.AngularUnit;
    root.append_attribute("Version") = RuleFileNames::kVersionValue;
    for (pugi::xml_node rule : baseline.rules)
        root.append_copy(rule).set_name(RuleFileNames::kRule);
    const QString path = scratch.filePath(QStringLiteral("baseline.vtr"));
    if (!document.save_file(QFile::encodeName(path).constData(), "\t", pugi::format_indent, pugi::encoding_utf8)) {
        error = QStringLiteral("its baseline cannot be written to a scratch file");
        return false;
    }
    return LoadInUnits(command, path, units, scratch, out, error);
}

// A rule file in the making, for a document to take its rules: the merged
// rules, then the kept records.
struct ScratchFile
{
    pugi::xml_document document;
    pugi::xml_node root;
    explicit ScratchFile(const RuleUnits& units)
    {
        root = document.append_child(RuleFileNames::kRoot);
        root.append_attribute("Unit") = units.LinearUnit;
        root.append_attribute("AngularUnit") = units.AngularUnit;
        root.append_attribute("Version") = RuleFileNames::kVersionValue;
    }
    bool Save(const QString& path) const
    {
        return document.save_file(QFile::encodeName(path).constData(), "\t", pugi::format_indent, pugi::encoding_utf8);
    }
};

// Saves the rules of scratchFile into file through the document's lock and
// save path; file keeps its name and password.
int SaveInto(const char* command, const QString& file, const QString& scratchFile,
    const std::vector<std::string>& kept, const std::optional<QString>& password)
{
    CliDocument document(QStringLiteral("vtrpro-rules ") + QLatin1String(command), file, password);
    return document.Change([&](CliDocument& open) {
        if (!open.Doc().ReplaceFileRules(scratchFile))
            return open.Refuse(QStringLiteral("the merged rules cannot be read back"));
        // The kept records go straight to the document: no reason to write
        // and read a baseline of thousands of rules once more.
        open.Doc().FileDetails().keptElements = kept;
        // A save would leave them out without a word.
        QStringList unoffered;
        for (const DroppedRuleElement& dropped : open.Doc().FileDetails().droppedRules)
            unoffered << QStringLiteral("\"%1\" (module \"%2\")").arg(dropped.name, dropped.module);
        if (!unoffered.isEmpty())
            return open.Refuse(QStringLiteral("%1 rule(s) of the result are offered by no loaded module: %2")
                                   .arg(unoffered.size())
                                   .arg(unoffered.join(QStringLiteral(", "))));
        open.Doc().UpdateAllViews(UpdateHint::ModulesChanged);
        return open.Save();
    });
}

QJsonValue Json(const std::optional<std::string>& text)
{
    return text ? QJsonValue(QString::fromStdString(*text)) : QJsonValue(QJsonValue::Null);
}

const char* Text(const std::optional<std::string>& text)
{
    return text ? text->c_str() : "(none)";
}

void PrintMerge(const RuleMergeResult& result, bool json, QJsonObject head, const char* theirsWord)
{
    if (json) {
        QJsonArray changed, added, removed, conflicts;
        for (const MergeChange& c : result.changed)
            changed.append(QJsonObject { { QStringLiteral("rule"), QString::fromStdString(c.rule) },
                { QStringLiteral("setting"), QString::fromStdString(c.setting) }, { QStringLiteral("from"), Json(c.from) },
                { QStringLiteral("to"), Json(c.to) } });
        for (const std::string& r : result.added)
            added.append(QString::fromStdString(r));
        for (const std::string& r : result.removed)
            removed.append(QString::fromStdString(r));
        for (const MergeConflict& c : result.conflicts)
            conflicts.append(QJsonObject { { QStringLiteral("rule"), QString::fromStdString(c.rule) },
                { QStringLiteral("setting"), c.setting.empty() ? QJsonValue() : QString::fromStdString(c.setting) },
                { QStringLiteral("base"), Json(c.base) }, { QStringLiteral("ours"), Json(c.ours) },
                { QStringLiteral("theirs"), Json(c.theirs) }, { QStringLiteral("what"), QString::fromStdString(c.what) } });
        head.insert(QStringLiteral("changed"), changed);
        head.insert(QStringLiteral("added"), added);
        head.insert(QStringLiteral("removed"), removed);
        head.insert(QStringLiteral("conflicts"), conflicts);
        std::printf("%s\n", QJsonDocument(head).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return;
    }
    for (const MergeChange& c : result.changed)
        std::printf("change %s %s: %s -> %s\n", c.rule.c_str(), c.setting.c_str(), Text(c.from), Text(c.to));
    for (const std::string& r : result.added)
        std::printf("add %s\n", r.c_str());
    for (const std::string& r : result.removed)
        std::printf("remove %s\n", r.c_str());
    for (const MergeConflict& c : result.conflicts) {
        if (c.setting.empty())
            std::printf("conflict %s: %s\n", c.rule.c_str(), c.what.c_str());
        else
            std::printf("conflict %s %s: here %s, %s %s (was %s); kept %s\n", c.rule.c_str(), c.setting.c_str(),
                Text(c.ours), theirsWord, Text(c.theirs), Text(c.base), Text(c.ours));
    }
    std::fflush(stdout);
}

// ------------------------------------------------------------------ derive

int RunDerive(const QString& basePath, const QString& newPath, const std::optional<QString>& password)
{
    constexpr const char* kCommand = "derive";
    if (const int code = CheckRegular(kCommand, basePath))
        return code;
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        Say(kCommand, QStringLiteral("%1 exists; nothing was changed").arg(newPath));
        return ExitCode::kRefused;
    }
    switch (VerifyRuleFileFingerprint(basePath)) {
    case FingerprintStatus::Modified:
        Say(kCommand, QStringLiteral("%1: fingerprint does not match; the standard was changed outside the program; "
                                     "nothing was changed")
                          .arg(basePath));
        return ExitCode::kFingerprint;
    case FingerprintStatus::Unreadable:
        Say(kCommand, QStringLiteral("%1 cannot be read as a rule file; nothing was changed").arg(basePath));
        return ExitCode::kRefused;
    default:
        break;
    }
    const QString target = QFileInfo(newPath).absoluteFilePath();
    const QString digest = FileDigest(basePath);
    QTemporaryDir scratch;
    CliContext cli;
    if (const int code = cli.Start())
        return code;
    RuleKeeper keeper(cli.Modules());
    CVTRFileDetails record;
    const bool read = ReadRuleFile(record, basePath, cli.Modules());
    for (CVtrRule* rule : record.Rules())
        keeper.Keep(rule);
    if (!read || !scratch.isValid()) {
        Say(kCommand, QStringLiteral("%1 cannot be read as a rule file; nothing was changed").arg(basePath));
        return ExitCode::kRefused;
    }
    if (!record.droppedRules.empty()) {
        Say(kCommand, QStringLiteral("%1 holds %2 rule(s) that no loaded module offers; register their modules "
                                     "first; nothing was changed")
                          .arg(basePath)
                          .arg(record.droppedRules.size()));
        return ExitCode::kRefused;
    }
    // The base rules recorded are the rules as the new file holds them, so
    // that a fresh file overrides nothing.
    const std::vector<std::string> baseKept = record.keptElements;
    const QString asWritten = scratch.filePath(QStringLiteral("base.vtr"));
    record.keptElements.clear();
    record.passwordProtected = false;
    RuleXml written;
    QString error;
    if (!WriteRuleFile(record, asWritten, cli.Modules()) || !written.Load(asWritten, error)) {
        Say(kCommand, QStringLiteral("%1 cannot be copied; nothing was changed").arg(basePath));
        return ExitCode::kRefused;
    }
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
    if (cause == FileErrorCause::SharingViolation) {
        Say(kCommand, QStringLiteral("%1 is open for writing elsewhere; nothing was changed").arg(target));
        return ExitCode::kHeld;
    }
    if (cause != FileErrorCause::None || !WriteRuleFile(record, target, cli.Modules())) {
        Say(kCommand, QStringLiteral("%1 cannot be written; nothing was changed").arg(target));
        return ExitCode::kRefused;
    }
    std::printf("%s: %d rule(s) from %s%s\n", qUtf8Printable(target), record.RuleCount(),
        qUtf8Printable(QDir::toNativeSeparators(basePath)), password ? ", password protected" : "");
    return ExitCode::kDone;
}

// ------------------------------------------------------------------ overrides

// The file's baseline, read in place; false after saying why (exit 2).
bool TakeBaseline(const char* command, const QString& path, const RuleXml& file, std::optional<Baseline>& baseline)
{
    const pugi::xml_node record = file.Root().child(BaselineNames::kBaseline);
    if (!record) {
        Say(command, QStringLiteral("%1 was not made from a standard (it has no baseline); nothing was changed")
                         .arg(path));
        return false;
    }
    QString error;
    baseline.emplace();
    if (!ReadBaselineElement(record, *baseline, error)) {
        Say(command, QStringLiteral("%1: %2; nothing was changed").arg(path, error));
        return false;
    }
    return true;
}

// The baseline's rules in units: as recorded when they are the file's
// units, else written as a rule file of their own units and converted.
bool BaselineRulesInUnits(const char* command, const Baseline& baseline, const RuleUnits& units,
    QTemporaryDir& scratch, RuleXml& holder, std::vector<pugi::xml_node>& rules, QString& error)
{
    if (baseline.units == units) {
        rules = baseline.rules;
        return true;
    }
    if (!LoadBaselineInUnits(command, baseline, units, scratch, holder, error))
        return false;
    rules = holder.Rules();
    return true;
}

int RunOverrides(const QString& path, bool json)
{
    constexpr const char* kCommand = "overrides";
    if (const int code = CheckRegular(kCommand, path))
        return code;
    RuleXml file;
    QString error;
    if (!file.Load(path, error)) {
        Say(kCommand, QStringLiteral("%1 cannot be read: %2").arg(path, error));
        return ExitCode::kRefused;
    }
    std::optional<Baseline> baseline;
    if (!TakeBaseline(kCommand, path, file, baseline))
        return ExitCode::kRefused;
    QTemporaryDir scratch;
    RuleXml converted;
    std::vector<pugi::xml_node> baseRules;
    if (!BaselineRulesInUnits(kCommand, *baseline, file.Units(), scratch, converted, baseRules, error)) {
        Say(kCommand, QStringLiteral("%1: %2").arg(path, error));
        return ExitCode::kRefused;
    }
    const std::vector<RuleOverride> overrides = ListOverrides(baseRules, file.Rules());
    const QString standard = ResolvedBasePath(baseline->path, QFileInfo(path).absoluteFilePath());
    if (json) {
        QJsonArray list;
        for (const RuleOverride& o : overrides)
            list.append(QJsonObject { { QStringLiteral("rule"), QString::fromStdString(o.rule) },
                { QStringLiteral("setting"), o.setting.empty() ? QJsonValue() : QString::fromStdString(o.setting) },
                { QStringLiteral("here"), Json(o.here) }, { QStringLiteral("base"), Json(o.base) } });
        const QJsonObject o { { QStringLiteral("file"), path }, { QStringLiteral("standard"), standard },
            { QStringLiteral("overrides"), list } };
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    } else {
        std::printf("standard: %s\n", qUtf8Printable(standard));
        for (const RuleOverride& o : overrides) {
            if (o.setting.empty())
                std::printf("%s: %s\n", o.rule.c_str(), o.here ? "held here, not in the standard" : "left out here");
            else
                std::printf("%s %s: %s (standard %s)\n", o.rule.c_str(), o.setting.c_str(), Text(o.here),
                    Text(o.base));
        }
        std::printf("%zu override(s)\n", overrides.size());
    }
    std::fflush(stdout);
    return ExitCode::kDone;
}

// ------------------------------------------------------------------ update

int RunUpdate(const QString& path, bool dryRun, bool json, const std::optional<QString>& password)
{
    constexpr const char* kCommand = "update";
    if (const int code = CheckRegular(kCommand, path))
        return code;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    RuleXml file;
    QString error;
    if (!file.Load(path, error)) {
        Say(kCommand, QStringLiteral("%1 cannot be read: %2; nothing was changed").arg(path, error));
        return ExitCode::kRefused;
    }
    std::optional<Baseline> baseline;
    if (!TakeBaseline(kCommand, path, file, baseline))
        return ExitCode::kRefused;
    const QString basePath = ResolvedBasePath(baseline->path, absolute);
    if (const int code = CheckRegular(kCommand, basePath))
        return code;
    QTemporaryDir scratch;
    RuleXml base;
    RuleXml ancestor;
    const RuleUnits units = file.Units();
    if (!scratch.isValid() || !LoadInUnits(kCommand, basePath, units, scratch, base, error)) {
        Say(kCommand, QStringLiteral("the standard %1 cannot be read: %2; nothing was changed").arg(basePath, error));
        return ExitCode::kRefused;
    }
    std::vector<pugi::xml_node> ancestorRules;
    if (!BaselineRulesInUnits(kCommand, *baseline, units, scratch, ancestor, ancestorRules, error)) {
        Say(kCommand, QStringLiteral("%1: %2; nothing was changed").arg(path, error));
        return ExitCode::kRefused;
    }
    std::vector<pugi::xml_node> locks;
    std::unordered_set<std::string> locked;
    for (pugi::xml_node lock : base.Root().child(BaselineNames::kLockedRules).children(BaselineNames::kLockedRule)) {
        locks.push_back(lock);
        locked.insert(RuleIdentity(lock));
    }

    ScratchFile merged(units);
    const RuleMergeResult result = MergeRuleSets(ancestorRules, base.Rules(), file.Rules(), locked, merged.root);
    // The file's other kept records stay; its baseline moves on to the
    // standard as it is now.
    std::vector<std::string> kept;
    for (pugi::xml_node child : file.Root().children())
        if (child.type() == pugi::node_element && IsKeptRootElement(child.name())
            && std::strcmp(child.name(), BaselineNames::kBaseline) != 0)
            kept.push_back(Kept(child));
    const QString digest = FileDigest(basePath);
    kept.push_back(BaselineMarkup(basePath, absolute, digest, units, base.Rules(), locks));
    const bool recordMoves = digest != baseline->digest || !(baseline->units == units);

    const int code = result.conflicts.empty() ? ExitCode::kDone : ExitCode::kFound;
    QJsonObject head { { QStringLiteral("file"), path }, { QStringLiteral("standard"), basePath },
        { QStringLiteral("dryRun"), dryRun } };
    if (!result.Changes() && !recordMoves) {
        if (json)
            PrintMerge(result, true, head, "standard");
        else
            std::printf("%s: up to date with %s\n", qUtf8Printable(path), qUtf8Printable(basePath));
        return code;
    }
    if (dryRun) {
        PrintMerge(result, json, head, "standard");
        return code;
    }
    const QString scratchFile = scratch.filePath(QStringLiteral("updated.vtr"));
    if (!merged.Save(scratchFile)) {
        Say(kCommand, QStringLiteral("the updated rules cannot be written to a scratch file; nothing was changed"));
        return ExitCode::kRefused;
    }
    if (const int saved = SaveInto(kCommand, path, scratchFile, kept, password))
        return saved;
    PrintMerge(result, json, head, "standard");
    if (!json)
        std::printf("%s: updated from %s, %zu setting(s) changed, %zu rule(s) added, %zu removed, %zu conflict(s)\n",
            qUtf8Printable(path), qUtf8Printable(basePath), result.changed.size(), result.added.size(),
            result.removed.size(), result.conflicts.size());
    return code;
}

// ------------------------------------------------------------------ merge

// The kept records of the merge: theirs' where ours left them as base had
// them, else ours'.
std::vector<std::string> MergeKept(const RuleXml& base, const RuleXml& ours, const RuleXml& theirs)
{
    std::vector<std::string> kept;
    for (const char* name : { BaselineNames::kBaseline, BaselineNames::kLockedRules }) {
        const pugi::xml_node b = base.Root().child(name);
        const pugi::xml_node o = ours.Root().child(name);
        const pugi::xml_node t = theirs.Root().child(name);
        const bool oursAsBase = (!o && !b) || (o && b && SameElement(o, b));
        if (const pugi::xml_node chosen = oursAsBase ? t : o)
            kept.push_back(Kept(chosen));
    }
    return kept;
}

int RunMerge(const QString& basePath, const QString& oursPath, const QString& theirsPath, const QString& outPath,
    bool json, const std::optional<QString>& password)
{
    constexpr const char* kCommand = "merge";
    for (const QString& p : { basePath, oursPath, theirsPath })
        if (const int code = CheckRegular(kCommand, p))
            return code;
    RuleXml ours;
    QString error;
    if (!ours.Load(oursPath, error)) {
        Say(kCommand, QStringLiteral("%1 cannot be read: %2; nothing was changed").arg(oursPath, error));
        return ExitCode::kRefused;
    }
    QTemporaryDir scratch;
    RuleXml base;
    RuleXml theirs;
    const RuleUnits units = ours.Units();
    for (auto [p, x] : { std::pair { &basePath, &base }, std::pair { &theirsPath, &theirs } })
        if (!scratch.isValid() || !LoadInUnits(kCommand, *p, units, scratch, *x, error)) {
            Say(kCommand, QStringLiteral("%1 cannot be read: %2; nothing was changed").arg(*p, error));
            return ExitCode::kRefused;
        }
    ScratchFile merged(units);
    const RuleMergeResult result = MergeRuleSets(base.Rules(), theirs.Rules(), ours.Rules(), {}, merged.root);
    const QString scratchFile = scratch.filePath(QStringLiteral("merged.vtr"));
    if (!merged.Save(scratchFile)) {
        Say(kCommand, QStringLiteral("the merged rules cannot be written to a scratch file; nothing was changed"));
        return ExitCode::kRefused;
    }

    // A new OUT starts as a copy of OURS (its name and protection), then
    // takes the merged rules through the save path like any change.
    const QString target = QFileInfo(outPath).absoluteFilePath();
    const bool created = !QFileInfo::exists(target);
    if (created && !QFile::copy(oursPath, target)) {
        Say(kCommand, QStringLiteral("%1 cannot be written; nothing was changed").arg(target));
        return ExitCode::kRefused;
    }
    if (const int saved = SaveInto(kCommand, target, scratchFile, MergeKept(base, ours, theirs), password)) {
        if (created)
            QFile::remove(target);
        return saved;
    }
    QJsonObject head { { QStringLiteral("base"), basePath }, { QStringLiteral("ours"), oursPath },
        { QStringLiteral("theirs"), theirsPath }, { QStringLiteral("out"), target } };
    PrintMerge(result, json, head, "theirs");
    if (!json)
        std::printf("%s: merged, %zu setting(s) taken from theirs, %zu rule(s) added, %zu removed, %zu conflict(s)\n",
            qUtf8Printable(target), result.changed.size(), result.added.size(), result.removed.size(),
            result.conflicts.size());
    return result.conflicts.empty() ? ExitCode::kDone : ExitCode::kFound;
}

std::optional<QString> Password(const CLI::App& sub, const std::string& text)
{
    return sub.count("--password") ? std::optional<QString>(CommandLine::Text(text)) : std::nullopt;
}
} // namespace

void DeclareStandard(CLI::App& root, CommandLine::Declarations& out)
{
    {
        CLI::App* sub = root.add_subcommand("derive", "make a rule file from a standard, recording its baseline");
        auto files = std::make_shared<std::vector<std::string>>();
        auto password = std::make_shared<std::string>();
        sub->add_option("FILES", *files, "the standard and the new file")->required()->expected(2)->type_name(
            "BASE NEW");
        sub->add_option("--password", *password, "protect the new file with a password")->type_name("TEXT");
        out.push_back({ sub, [sub, files, password] {
                           return RunDerive(CommandLine::Text((*files)[0]), CommandLine::Text((*files)[1]),
                               Password(*sub, *password));
                       } });
    }
    {
        CLI::App* sub = root.add_subcommand("overrides", "list where a derived file differs from its standard");
        auto file = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        sub->add_option("FILE", *file, "the derived rule file")->required();
        CommandLine::AddFormat(*sub, *json);
        out.push_back({ sub, [file, json] { return RunOverrides(CommandLine::Text(*file), *json); } });
    }
    {
        CLI::App* sub = root.add_subcommand("update", "take a standard's changes into a file derived from it");
        auto file = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        auto dryRun = std::make_shared<bool>(false);
        auto password = std::make_shared<std::string>();
        sub->add_option("FILE", *file, "the derived rule file")->required();
        sub->add_flag("--dry-run", *dryRun, "list what would change and change nothing");
        sub->add_option("--password", *password, "the file's password")->type_name("TEXT");
        CommandLine::AddFormat(*sub, *json);
        out.push_back({ sub, [sub, file, json, dryRun, password] {
                           return RunUpdate(CommandLine::Text(*file), *dryRun, *json, Password(*sub, *password));
                       } });
    }
    {
        CLI::App* sub = root.add_subcommand("merge", "merge two versions of a rule file from their common base");
        auto files = std::make_shared<std::vector<std::string>>();
        auto output = std::make_shared<std::string>();
        auto json = std::make_shared<bool>(false);
        auto password = std::make_shared<std::string>();
        sub->add_option("FILES", *files, "the common base, ours and theirs")->required()->expected(3)->type_name(
            "BASE OURS THEIRS");
        sub->add_option("-o,--output", *output, "the merged file (may be OURS)")->required()->type_name("OUT");
        sub->add_option("--password", *password, "the merged file's password")->type_name("TEXT");
        CommandLine::AddFormat(*sub, *json);
        out.push_back({ sub, [sub, files, output, json, password] {
                           return RunMerge(CommandLine::Text((*files)[0]), CommandLine::Text((*files)[1]),
                               CommandLine::Text((*files)[2]), CommandLine::Text(*output), *json,
                               Password(*sub, *password));
                       } });
    }
}
