// Reading, writing and verifying rule files of 1,000 to 100,000 rules made
// from the shipped modules' rules, beside a bare XML parse of the same file.
//
// Set VTRPRO_BENCH_KEEP_DIR to keep the generated files (rules_N.vtr) there.

#include "VtrLibrary.h"
#include "VtrRule.h"
#include "app/AppContext.h"
#include "document/FileDetails.h"
#include "document/Fingerprint.h"
#include "document/RuleBaseline.h"
#include "document/RuleFile.h"
#include "VtrXMLDocument.h"
#include "VtrXMLNode.h"
#include "views/RuleFileMerge.h"
#include "views/StandardFiles.h"
#include "modules/ModuleContract.h"
#include "modules/ModuleLists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {
class Fixture
{
public:
    static Fixture& Get()
    {
        static Fixture fixture;
        return fixture;
    }
    const ModuleSet& Modules() { return m_app.Modules(); }
    ~Fixture()
    {
        for (CVtrRule* rule : m_rules)
            Release(rule);
        UnloadAllModules(m_app.Modules());
    }

    // A protected rule file of n rules, written once and then reused.
    const QString& File(int n)
    {
        auto found = m_files.find(n);
        if (found != m_files.end())
            return found->second;
        CVTRFileDetails record = Record(n);
        const QString path = m_folder + QStringLiteral("/rules_%1.vtr").arg(n);
        if (!WriteRuleFile(record, path, m_app.Modules())) {
            std::fprintf(stderr, "cannot write %s\n", qUtf8Printable(path));
            std::abort();
        }
        return m_files.emplace(n, path).first->second;
    }
    // A protected record of n rules: the modules' rules repeated.
    CVTRFileDetails Record(int n)
    {
        CVTRFileDetails record;
        record.name = QStringLiteral("bench.vtr");
        record.createdBy = QStringLiteral("bench");
        record.createdOn = QStringLiteral("07/04/2026 13:05:09");
        record.passwordProtected = true;
        record.password = QStringLiteral("abc");
        for (int i = 0; i < n; ++i)
            record.AddRule(m_rules[static_cast<size_t>(i) % m_rules.size()]);
        return record;
    }
    QString Scratch() const { return m_folder + QStringLiteral("/scratch.vtr"); }
    QString Path(const QString& name) const { return m_folder + QLatin1Char('/') + name; }

    // Versions of the file of n rules for merging: ours and theirs each
    // change the first value of every 50th rule (a fifth of them the same
    // rules), and the derived file is ours with a baseline of the file.
    struct Versions
    {
        QString base, ours, theirs, derived;
    };
    const Versions& VersionsOf(int n)
    {
        auto found = m_versions.find(n);
        if (found != m_versions.end())
            return found->second;
        Versions v { File(n), Path(QStringLiteral("ours_%1.vtr").arg(n)), Path(QStringLiteral("theirs_%1.vtr").arg(n)),
            Path(QStringLiteral("derived_%1.vtr").arg(n)) };
        const QByteArray base = v.base.toLocal8Bit();
        for (int side = 0; side < 3; ++side) {
            pugi::xml_document doc;
            doc.load_file(base.constData());
            pugi::xml_node root = doc.document_element();
            root.remove_attribute("Password");
            root.remove_attribute("RulesData");
            std::vector<pugi::xml_node> rules;
            for (pugi::xml_node rule : root.children("Rule"))
                rules.push_back(rule);
            int i = 0;
            for (pugi::xml_node rule : rules)
                if (++i % 50 == (side == 1 ? 10 : 0))
                    if (pugi::xml_node value
                        = rule.find_node([](pugi::xml_node x) { return std::strcmp(x.name(), "Value") == 0; }))
                        value.text().set(side == 1 ? "7.25" : "8.5");
            if (side == 2) {
                pugi::xml_document original;
                original.load_file(base.constData());
                std::vector<pugi::xml_node> baseRules;
                for (pugi::xml_node rule : original.document_element().children("Rule"))
                    baseRules.push_back(rule);
                // Made from the standard when it held base's rules; it now holds theirs.
                const std::string record
                    = BaselineMarkup(v.theirs, v.derived, FileDigest(v.base), RuleUnits {}, baseRules, {});
                pugi::xml_document kept;
                kept.load_string(record.c_str());
                root.append_copy(kept.first_child());
            }
            const QString path = side == 0 ? v.ours : side == 1 ? v.theirs : v.derived;
            doc.save_file(path.toLocal8Bit().constData(), "\t", pugi::format_indent);
        }
        return m_versions.emplace(n, v).first->second;
    }
    void Release(CVtrRule*& rule)
    {
        if (PFN_DeleteRule del = m_deleters.value(rule->GetModulePath()))
            del(&rule);
    }

private:
    Fixture()
    {
        const QByteArray keep = qgetenv("VTRPRO_BENCH_KEEP_DIR");
        m_folder = keep.isEmpty() ? m_temp.path() : QString::fromLocal8Bit(keep);
        QDir().mkpath(m_folder);
        // Settings, log and the module list live in the scratch folder, never in the home folder.
        qputenv("VTRPRO_DATA_SETTINGS_DIR", (m_temp.path() + QStringLiteral("/settings/")).toLocal8Bit());
        qputenv("APPDATA", (m_temp.path() + QStringLiteral("/appdata")).toLocal8Bit());
        qputenv("VTR_PRO_DATABASE_DIR", (m_temp.path() + QStringLiteral("/db")).toLocal8Bit());
        qputenv("VTRPRO_MACHINE_ENVIRONMENT_FILE", (m_temp.path() + QStringLiteral("/environment")).toLocal8Bit());
        LoadAllModules(m_app.Modules());
        PtrArray& loaded = m_app.Modules().loadedRuleModules;
        for (int32_t i = 0; i < loaded.GetSize(); ++i) {
            void* handle = loaded.GetAt(i);
            const QString path = VtrLibrary::FileName(handle);
            m_deleters.insert(
                path, reinterpret_cast<PFN_DeleteRule>(VtrLibrary::Find(handle, ModuleExports::kDeleteRule)));
            QList<CVtrRule*> rules;
            if (!FetchAllRules(handle, rules))
                continue;
            for (CVtrRule* rule : rules) {
                rule->SetModulePath(path);
                m_rules.push_back(rule);
            }
        }
        if (m_rules.empty()) {
            std::fprintf(stderr, "no rule module could be loaded from the program folder\n");
            std::abort();
        }
    }

    QTemporaryDir m_temp;
    QString m_folder;
    AppContext m_app;
    QHash<QString, PFN_DeleteRule> m_deleters;
    std::vector<CVtrRule*> m_rules;
    std::map<int, QString> m_files;
    std::map<int, Versions> m_versions;
};

void SetCounters(benchmark::State& state, const QString& path)
{
    const auto bytes = QFileInfo(path).size();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["rules"] = static_cast<double>(state.range(0));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_WriteRuleFile(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    CVTRFileDetails record = f.Record(static_cast<int>(state.range(0)));
    const QString path = f.Scratch();
    for (auto _ : state)
        if (!WriteRuleFile(record, path, f.Modules()))
            state.SkipWithError("write failed");
    SetCounters(state, path);
}

void BM_ReadRuleFile(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const QString path = f.File(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CVTRFileDetails record;
        if (!ReadRuleFile(record, path, f.Modules()) || record.RuleCount() != state.range(0))
            state.SkipWithError("read failed");
        state.PauseTiming();
        for (CVtrRule*& rule : record.Rules())
            f.Release(rule);
        state.ResumeTiming();
    }
    SetCounters(state, path);
}

void BM_VerifyRuleFile(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const QString path = f.File(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (VerifyRuleFileFingerprint(path) != FingerprintStatus::Matches)
            state.SkipWithError("fingerprint does not match");
    SetCounters(state, path);
}

// What parsing alone costs, for comparison with the three above.
void BM_BarePugixmlParse(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const QString path = f.File(static_cast<int>(state.range(0)));
    const QByteArray native = path.toLocal8Bit();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(native.constData()))
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(doc.document_element());
    }
    SetCounters(state, path);
}

// What the document does with merged rules: written to a scratch file,
// read by the modules and saved.
bool TakeAndSave(Fixture& f, const ScratchRuleFile& merged, const std::vector<std::string>& kept, const QString& out)
{
    const QString scratchPath = f.Path(QStringLiteral("merged-scratch.vtr"));
    if (!merged.Save(scratchPath))
        return false;
    CVTRFileDetails record;
    bool ok = ReadRuleFile(record, scratchPath, f.Modules());
    record.keptElements = kept;
    ok = ok && WriteRuleFile(record, out, f.Modules());
    for (CVtrRule*& rule : record.Rules())
        f.Release(rule);
    return ok;
}

// The floor update and merge are measured against: the program's reader on
// the three files.
void BM_ReadThreeRuleFiles(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const Fixture::Versions& v = f.VersionsOf(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const QString& path : { v.base, v.ours, v.theirs }) {
            CVTRFileDetails record;
            if (!ReadRuleFile(record, path, f.Modules()))
                state.SkipWithError("read failed");
            state.PauseTiming();
            for (CVtrRule*& rule : record.Rules())
                f.Release(rule);
            state.ResumeTiming();
        }
    state.counters["rules"] = static_cast<double>(state.range(0));
}

// The modules of the fixture, for the conversions the files never need.
ModulesOnDemand FixtureModules(Fixture& f)
{
    return [&f](QString&) -> const ModuleSet* { return &f.Modules(); };
}

// merge BASE OURS THEIRS in one process, as the tool runs it: the three
// files read, the merge, and the document taking and saving the result.
void BM_MergeRuleFiles(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const Fixture::Versions& v = f.VersionsOf(static_cast<int>(state.range(0)));
    QTemporaryDir scratch;
    size_t conflicts = 0;
    for (auto _ : state) {
        MergePlan plan;
        QString failed;
        QString error;
        if (!PlanMerge(v.base, v.ours, v.theirs, FixtureModules(f), scratch, plan, failed, error)) {
            state.SkipWithError("merge failed");
            break;
        }
        conflicts = plan.result.conflicts.size();
        if (!TakeAndSave(f, *plan.merged, plan.kept, f.Scratch()))
            state.SkipWithError("save failed");
    }
    state.counters["rules"] = static_cast<double>(state.range(0));
    state.counters["conflicts"] = static_cast<double>(conflicts);
}

// update FILE in one process, as the tool runs it: the derived file, its
// standard and baseline, the merge, the new record, and the document
// taking and saving the result.
void BM_UpdateFromStandard(benchmark::State& state)
{
    Fixture& f = Fixture::Get();
    const Fixture::Versions& v = f.VersionsOf(static_cast<int>(state.range(0)));
    QTemporaryDir scratch;
    size_t changed = 0;
    for (auto _ : state) {
        RuleXml derived;
        QString error;
        StandardUpdate update;
        if (!derived.Load(v.derived, error)
            || !PlanStandardUpdate(derived, v.derived, FixtureModules(f), scratch, update, error)) {
            state.SkipWithError("update failed");
            break;
        }
        changed = update.result.changed.size();
        if (!TakeAndSave(f, *update.merged, update.kept, f.Scratch()))
            state.SkipWithError("save failed");
    }
    state.counters["rules"] = static_cast<double>(state.range(0));
    state.counters["changed"] = static_cast<double>(changed);
}
} // namespace

BENCHMARK(BM_ReadThreeRuleFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeRuleFiles)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateFromStandard)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteRuleFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRuleFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VerifyRuleFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePugixmlParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
