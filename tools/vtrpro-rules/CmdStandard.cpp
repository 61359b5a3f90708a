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

#include "document/FileDetails.h"
#include "document/RuleBaseline.h"
#include "document/RuleDocViewLink.h"
#include "document/VTRRuleBuilderDoc.h"
#include "views/RuleFileMerge.h"
#include "views/StandardFiles.h"

#include <cstdio>
#include <optional>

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

// Refuses what is not a regular file; 0 when it is.
int CheckRegular(const char* command, const QString& path)
{
    return CommandLine::RefuseIrregularFile(command, path, "; nothing was changed");
}

// The modules, started the first time a conversion of units needs them.
class LazyModules
{
public:
    ModulesOnDemand Provider()
    {
        return [this](QString& error) -> const ModuleSet* {
            if (!m_cli) {
                m_cli.emplace();
                m_started = m_cli->Start() == 0;
            }
            if (!m_started) {
                error = QStringLiteral("the modules cannot be loaded to convert its units");
                return nullptr;
            }
            return &m_cli->Modules();
        };
    }

private:
    std::optional<CliContext> m_cli;
    bool m_started = false;
};

void SayUnconverted(const char* command, size_t unconverted, const QString& of)
{
    if (unconverted > 0)
        Say(command,
            QStringLiteral("%1 rule(s) of %2 are offered by no loaded module and are taken without "
                           "converting their units")
                .arg(unconverted)
                .arg(of));
}

// Saves the rules of scratchFile into file through the document's lock and
// save path; file keeps its name and password.
int SaveInto(const char* command, const QString& file, const QString& scratchFile, const std::vector<std::string>& kept,
    const std::optional<QString>& password)
{
    CliDocument document(QStringLiteral("vtrpro-rules ") + QLatin1String(command), file, password);
    return document.Change([&](CliDocument& open) {
        if (!open.Doc().ReplaceFileRules(scratchFile))
            return open.Refuse(QStringLiteral("the merged rules cannot be read back"));
        // The kept records go straight to the document: no reason to write
        // and read a baseline of thousands of rules once more.
        open.Doc().FileDetails().keptElements = kept;
        // A save would leave them out without a word.
        if (const auto& unoffered = open.Doc().FileDetails().droppedRules; !unoffered.empty())
            return open.Refuse(QStringLiteral("%1 rule(s) of the result are offered by no loaded module: %2")
                                   .arg(unoffered.size())
                                   .arg(UnofferedRuleNames(unoffered)));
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
                { QStringLiteral("setting"), QString::fromStdString(c.setting) },
                { QStringLiteral("from"), Json(c.from) }, { QStringLiteral("to"), Json(c.to) } });
        for (const std::string& r : result.added)
            added.append(QString::fromStdString(r));
        for (const std::string& r : result.removed)
            removed.append(QString::fromStdString(r));
        for (const MergeConflict& c : result.conflicts)
            conflicts.append(QJsonObject { { QStringLiteral("rule"), QString::fromStdString(c.rule) },
                { QStringLiteral("setting"), c.setting.empty() ? QJsonValue() : QString::fromStdString(c.setting) },
                { QStringLiteral("base"), Json(c.base) }, { QStringLiteral("ours"), Json(c.ours) },
                { QStringLiteral("theirs"), Json(c.theirs) },
                { QStringLiteral("what"), QString::fromStdString(c.what) } });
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
    CliContext cli;
    if (const int code = cli.Start())
        return code;
    const DeriveResult result = DeriveRuleFile(basePath, newPath, password, cli.Modules());
    switch (result.outcome) {
    case DeriveOutcome::Done:
        break;
    case DeriveOutcome::Fingerprint:
        Say(kCommand, result.message + QStringLiteral("; nothing was changed"));
        return ExitCode::kFingerprint;
    case DeriveOutcome::Held:
        Say(kCommand, result.message + QStringLiteral("; nothing was changed"));
        return ExitCode::kHeld;
    case DeriveOutcome::Refused:
        Say(kCommand, result.message + QStringLiteral("; nothing was changed"));
        return ExitCode::kRefused;
    }
    std::printf("%s: %d rule(s) from %s%s\n", qUtf8Printable(QFileInfo(newPath).absoluteFilePath()), result.rules,
        qUtf8Printable(QDir::toNativeSeparators(basePath)), password ? ", password protected" : "");
    return ExitCode::kDone;
}

// ------------------------------------------------------------------ overrides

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
    if (!TakeBaseline(file, baseline, error)) {
        Say(kCommand, QStringLiteral("%1: %2").arg(path, error));
        return ExitCode::kRefused;
    }
    QTemporaryDir scratch;
    RuleXml converted;
    std::vector<pugi::xml_node> baseRules;
    LazyModules modules;
    size_t unconverted = 0;
    if (!BaselineRulesInUnits(
            *baseline, file.Units(), modules.Provider(), scratch, converted, baseRules, unconverted, error)) {
        Say(kCommand, QStringLiteral("%1: %2").arg(path, error));
        return ExitCode::kRefused;
    }
    SayUnconverted(kCommand, unconverted, QStringLiteral("the baseline of %1").arg(path));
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
                std::printf("%s %s: %s (standard %s)\n", o.rule.c_str(), o.setting.c_str(), Text(o.here), Text(o.base));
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
    QTemporaryDir scratch;
    StandardUpdate update;
    {
        // The modules a conversion loads go before the save loads its own.
        LazyModules modules;
        if (!PlanStandardUpdate(file, absolute, modules.Provider(), scratch, update, error)) {
            Say(kCommand, QStringLiteral("%1: %2; nothing was changed").arg(path, error));
            return ExitCode::kRefused;
        }
    }
    SayUnconverted(kCommand, update.unconvertedStandard, update.basePath);
    SayUnconverted(kCommand, update.unconvertedBaseline, QStringLiteral("the baseline of %1").arg(path));
    const RuleMergeResult& result = update.result;
    const int code = result.conflicts.empty() ? ExitCode::kDone : ExitCode::kFound;
    QJsonObject head { { QStringLiteral("file"), path }, { QStringLiteral("standard"), update.basePath },
        { QStringLiteral("dryRun"), dryRun } };
    if (!update.Needed()) {
        if (json)
            PrintMerge(result, true, head, "standard");
        else
            std::printf("%s: up to date with %s\n", qUtf8Printable(path), qUtf8Printable(update.basePath));
        return code;
    }
    if (dryRun) {
        PrintMerge(result, json, head, "standard");
        return code;
    }
    const QString scratchFile = scratch.filePath(QStringLiteral("updated.vtr"));
    if (!update.merged->Save(scratchFile)) {
        Say(kCommand, QStringLiteral("the updated rules cannot be written to a scratch file; nothing was changed"));
        return ExitCode::kRefused;
    }
    if (const int saved = SaveInto(kCommand, path, scratchFile, update.kept, password))
        return saved;
    PrintMerge(result, json, head, "standard");
    if (!json)
        std::printf("%s: updated from %s, %zu setting(s) changed, %zu rule(s) added, %zu removed, %zu conflict(s)\n",
            qUtf8Printable(path), qUtf8Printable(update.basePath), result.changed.size(), result.added.size(),
            result.removed.size(), result.conflicts.size());
    return code;
}

// ------------------------------------------------------------------ merge

int RunMerge(const QString& basePath, const QString& oursPath, const QString& theirsPath, const QString& outPath,
    bool json, const std::optional<QString>& password)
{
    constexpr const char* kCommand = "merge";
    for (const QString& p : { basePath, oursPath, theirsPath })
        if (const int code = CheckRegular(kCommand, p))
            return code;
    QTemporaryDir scratch;
    MergePlan plan;
    {
        // The modules a conversion loads go before the save loads its own.
        LazyModules modules;
        QString failed;
        QString error;
        if (!PlanMerge(basePath, oursPath, theirsPath, modules.Provider(), scratch, plan, failed, error)) {
            Say(kCommand, QStringLiteral("%1 cannot be read: %2; nothing was changed").arg(failed, error));
            return ExitCode::kRefused;
        }
    }
    SayUnconverted(kCommand, plan.unconvertedBase, basePath);
    SayUnconverted(kCommand, plan.unconvertedTheirs, theirsPath);
    const RuleMergeResult& result = plan.result;
    const QString scratchFile = scratch.filePath(QStringLiteral("merged.vtr"));
    if (!plan.merged->Save(scratchFile)) {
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
    if (const int saved = SaveInto(kCommand, target, scratchFile, plan.kept, password)) {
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
        sub->add_option("FILES", *files, "the standard and the new file")
            ->required()
            ->expected(2)
            ->type_name("BASE NEW");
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
        sub->add_option("FILES", *files, "the common base, ours and theirs")
            ->required()
            ->expected(3)
            ->type_name("BASE OURS THEIRS");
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
