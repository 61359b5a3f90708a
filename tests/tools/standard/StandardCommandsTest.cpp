// Files made from a shop's standard: derive, overrides, update, locks and
// the three-way merge, run as a user runs the tool.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
constexpr char kHole[] = "SM - Minimum Hole Diameter";
constexpr char kFlange[] = "SM - Minimum Flange Width";
constexpr char kDistance[] = "SM - Minimum Distance between Holes";
constexpr char kHoleSize[] = "Minimum hole diameter";
constexpr char kFlangeWidth[] = "Minimum flange width";
constexpr char kDistanceSize[] = "Minimum distance between holes";
constexpr char kFlangeRatio[] = "Flange width to thickness ratio";

ToolRun Tool(const QStringList& args, int expected)
{
    const ToolRun r = RunTool(args);
    EXPECT_EQ(r.code, expected) << qPrintable(args.join(' ')) << "\n" << r.out.toStdString() << r.err.toStdString();
    return r;
}

void Set(const QString& file, const char* rule, const char* parameter, const QString& value, int expected = 0)
{
    Tool({ "configure", file, "--rule", rule, "--set", QStringLiteral("%1=%2").arg(parameter, value) }, expected);
}

// A setting of a rule in a file, as the canonical listing has it.
QString SettingOf(const QString& file, const char* rule, const QString& setting)
{
    const ToolRun r = RunTool({ "show", file, "--canonical" });
    const QString key = QStringLiteral("Sheet Metal/%1 %2 = ").arg(rule, setting);
    for (const QString& line : r.out.split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size());
    return QStringLiteral("(none)");
}

QString ValueOf(const QString& file, const char* rule, const char* parameter)
{
    return SettingOf(file, rule, QStringLiteral("Parameter[%1].Value").arg(parameter));
}

QJsonObject Json(const ToolRun& r)
{
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

// The text between the baseline's tags, as saved.
QByteArray BaselineOf(const QString& file)
{
    const QByteArray text = ReadFileBytes(file);
    const qsizetype from = text.indexOf("<Baseline ");
    const qsizetype to = text.indexOf("</Baseline>");
    return from < 0 || to < from ? QByteArray() : text.mid(from, to - from);
}

QString Standard(const ScopedTestEnv& env)
{
    const QString path = env.Path("standard.vtr");
    Tool({ "new", path, "--rule", kHole, "--rule", kFlange, "--rule", kDistance }, 0);
    return path;
}
} // namespace

// A standard, three customer files made from it with a setting each; the
// standard tightens two limits and locks a rule: each update changes what
// the file did not override, reports the one conflict, and the locked rule
// follows the standard everywhere.
TEST(StandardCommands, CustomerFilesFollowTheirStandard)
{
    ScopedTestEnv env;
    const QString standard = Standard(env);
    QDir().mkpath(env.Path("customers"));
    const QStringList customers { env.Path("customers/a.vtr"), env.Path("customers/b.vtr"),
        env.Path("customers/c.vtr") };
    for (const QString& c : customers)
        Tool({ "derive", standard, c }, 0);
    EXPECT_TRUE(Json(Tool({ "overrides", customers[0], "--format", "json" }, 0))["overrides"].toArray().isEmpty());
    Set(customers[0], kFlange, kFlangeRatio, "5");
    Set(customers[1], kDistance, kDistanceSize, "2.5");
    Set(customers[2], kHole, kHoleSize, "2.5");
    const QJsonArray overrides = Json(Tool({ "overrides", customers[2], "--format", "json" }, 0))["overrides"].toArray();
    ASSERT_EQ(overrides.size(), 1);
    EXPECT_EQ(overrides[0].toObject()["base"].toString(), "1.5");
    EXPECT_EQ(overrides[0].toObject()["here"].toString(), "2.5");

    Set(standard, kHole, kHoleSize, "1.8");
    Set(standard, kFlange, kFlangeWidth, "5");
    Tool({ "configure", standard, "--rule", kDistance, "--lock", "--set", QStringLiteral("%1=3.5").arg(kDistanceSize) },
        0);

    // A dry run lists and changes nothing.
    const QByteArray before = ReadFileBytes(customers[0]);
    const QJsonObject preview = Json(Tool({ "update", customers[0], "--dry-run", "--format", "json" }, 0));
    EXPECT_EQ(preview["changed"].toArray().size(), 3);
    EXPECT_EQ(ReadFileBytes(customers[0]), before);

    const int codes[] = { 0, 0, 1 };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(customers[i].toStdString());
        const QJsonObject r = Json(Tool({ "update", customers[i], "--format", "json" }, codes[i]));
        EXPECT_EQ(r["conflicts"].toArray().size(), i == 2 ? 1 : 0);
        EXPECT_EQ(ValueOf(customers[i], kDistance, kDistanceSize), "3.5"); // locked: the standard's everywhere
        EXPECT_EQ(ValueOf(customers[i], kFlange, kFlangeWidth), "5");
        EXPECT_EQ(ValueOf(customers[i], kHole, kHoleSize), i == 2 ? "2.5" : "1.8");
    }
    EXPECT_EQ(ValueOf(customers[0], kFlange, kFlangeRatio), "5");
    const QJsonArray conflict = Json(RunTool({ "update", customers[2], "--format", "json" }))["conflicts"].toArray();
    EXPECT_TRUE(conflict.isEmpty()) << "a conflict is reported by the update that met it, not again";

    // Up to date: nothing is written.
    const QByteArray updated = ReadFileBytes(customers[1]);
    EXPECT_TRUE(Tool({ "update", customers[1] }, 0).out.contains("up to date"));
    EXPECT_EQ(ReadFileBytes(customers[1]), updated);

    // The locked rule cannot be changed in a derived file, by configure or reset.
    Set(customers[0], kDistance, kDistanceSize, "9", 2);
    Tool({ "reset", customers[0], "--rule", kDistance }, 2);
    EXPECT_EQ(ValueOf(customers[0], kDistance, kDistanceSize), "3.5");
}

TEST(StandardCommands, UpdateAddsRulesFollowsTicksAndComparesInTheFilesUnits)
{
    ScopedTestEnv env;
    const QString standard = Standard(env);
    const QString derived = env.Path("inches.vtr");
    Tool({ "derive", standard, derived }, 0);
    Tool({ "units", derived, "inches,degrees" }, 0);
    // In other units, the file still overrides nothing.
    EXPECT_TRUE(Json(Tool({ "overrides", derived, "--format", "json" }, 0))["overrides"].toArray().isEmpty());
    Set(derived, kHole, kHoleSize, "0.1");

    Set(standard, kFlange, kFlangeWidth, "5.08");
    Tool({ "select", standard, "--rule", "Minimum Bend Radius" }, 0);
    Tool({ "deselect", standard, "--rule", kDistance }, 0);
    const QJsonObject r = Json(Tool({ "update", derived, "--format", "json" }, 0));
    EXPECT_EQ(r["added"].toArray().size(), 1);
    EXPECT_EQ(r["changed"].toArray().size(), 2); // the flange and the untick
    EXPECT_EQ(ValueOf(derived, kFlange, kFlangeWidth).toDouble(), 0.2);
    EXPECT_EQ(ValueOf(derived, kHole, kHoleSize).toDouble(), 0.1);
    EXPECT_EQ(SettingOf(derived, kDistance, "@Selected"), "0");
    EXPECT_EQ(SettingOf(derived, "Minimum Bend Radius", "@Selected"), "1");
    const QJsonArray left = Json(Tool({ "overrides", derived, "--format", "json" }, 0))["overrides"].toArray();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left[0].toObject()["setting"].toString(), QStringLiteral("Parameter[%1].Value").arg(kHoleSize));
}

// A derived file is an ordinary rule file: readers of rules see its rules,
// saves keep its baseline as it was, and without the baseline it is like
// any other file.
TEST(StandardCommands, DerivedFileIsAnOrdinaryRuleFile)
{
    ScopedTestEnv env;
    const QString standard = Standard(env);
    const QString derived = env.Path("derived.vtr");
    Tool({ "derive", standard, derived }, 0);
    Tool({ "compare", standard, derived }, 0);
    EXPECT_EQ(RunTool({ "show", derived, "--canonical" }).out, RunTool({ "show", standard, "--canonical" }).out);
    Tool({ "lint", derived }, 0);
    // The program's reader takes the file's three rules, and only those.
    EXPECT_EQ(Json(Tool({ "show", derived, "--format", "json" }, 0))["rules"].toArray().size(), 3);

    const QByteArray baseline = BaselineOf(derived);
    ASSERT_FALSE(baseline.isEmpty());
    Set(derived, kHole, kHoleSize, "2");
    const QByteArray once = ReadFileBytes(derived);
    Set(derived, kHole, kHoleSize, "2");
    EXPECT_EQ(BaselineOf(derived), baseline);
    EXPECT_EQ(RunTool({ "show", derived, "--canonical" }).out.toUtf8(),
        RunTool({ "show", derived, "--canonical" }).out.toUtf8());
    const QByteArray twice = ReadFileBytes(derived);
    // Only the time of the save may differ.
    const auto withoutTime = [](QByteArray text) {
        const qsizetype at = text.indexOf("CreatedOn=\"");
        return text.remove(at, text.indexOf('"', at + 11) - at);
    };
    EXPECT_EQ(withoutTime(once), withoutTime(twice));

    // Copied by hand to another folder, the relative path no longer fits:
    // said, not guessed.
    QDir().mkpath(env.Path("elsewhere"));
    const QString moved = env.Path("elsewhere/moved.vtr");
    QFile::copy(derived, moved);
    EXPECT_TRUE(Tool({ "update", moved }, 2).err.contains("missing"));
    // Without its baseline, it is an ordinary file.
    QByteArray text = ReadFileBytes(derived);
    text.remove(text.indexOf("\t<Baseline "), text.indexOf("</Baseline>") + 12 - text.indexOf("\t<Baseline "));
    WriteFileBytes(derived, text);
    EXPECT_TRUE(Tool({ "overrides", derived }, 2).err.contains("not made from a standard"));
    Tool({ "update", derived }, 2);
    Set(derived, kHole, kHoleSize, "2.2");
    EXPECT_FALSE(ReadFileBytes(derived).contains("Baseline"));
}

TEST(StandardCommands, RefusalsLeaveFilesAsTheyWere)
{
    ScopedTestEnv env;
    const QString standard = Standard(env);
    const QString derived = env.Path("derived.vtr");
    Tool({ "derive", standard, derived }, 0);
    const QByteArray text = ReadFileBytes(derived);
    const QByteArray standardText = ReadFileBytes(standard);
    Tool({ "derive", standard, derived }, 2); // exists
    Tool({ "derive", env.Path("missing.vtr"), env.Path("new.vtr") }, 2);
    EXPECT_FALSE(QFile::exists(env.Path("new.vtr")));
    Tool({ "overrides", standard }, 2); // no baseline
    QFile::rename(standard, env.Path("gone.vtr"));
    EXPECT_TRUE(Tool({ "update", derived }, 2).err.contains("standard.vtr"));
    WriteFileBytes(standard, "<VTRExpress><Rule Name=\"x\"");
    Tool({ "update", derived }, 2);
    EXPECT_EQ(ReadFileBytes(derived), text);
    Tool({ "merge", derived, derived, env.Path("missing.vtr"), "-o", env.Path("out.vtr") }, 2);
    EXPECT_FALSE(QFile::exists(env.Path("out.vtr")));
    Tool({ "configure", derived, "--rule", kHole, "--lock", "--unlock" }, 2);

    // A rule the standard gained that no loaded module offers would be left
    // out by the save without a word: refused.
    QByteArray gained = standardText;
    gained.insert(gained.lastIndexOf("</VTRExpress>"),
        "\t<Rule Name=\"Ghost\" RuleCategory=\"Sheet Metal\" RuleModule=\"No Such Rules\"/>\n");
    WriteFileBytes(standard, gained);
    EXPECT_TRUE(Tool({ "update", derived }, 2).err.contains("Ghost"));
    EXPECT_EQ(ReadFileBytes(derived), text);
}

// Version control's three-way merge: the result goes to OURS as git's
// driver asks, a protected file is signed again, conflicts exit 1.
TEST(StandardCommands, MergeThreeVersions)
{
    ScopedTestEnv env;
    const QString base = env.Path("base.vtr");
    Tool({ "new", base, "--rule", kHole, "--rule", kFlange, "--password", "secret" }, 0);
    const QString ours = env.Path("ours.vtr");
    const QString theirs = env.Path("theirs.vtr");
    QFile::copy(base, ours);
    QFile::copy(base, theirs);
    Tool({ "configure", ours, "--rule", kHole, "--set", QStringLiteral("%1=2").arg(kHoleSize), "--password", "secret" },
        0);
    Tool({ "configure", theirs, "--rule", kFlange, "--set", QStringLiteral("%1=7").arg(kFlangeWidth), "--password",
            "secret" },
        0);
    Tool({ "select", theirs, "--rule", kDistance, "--password", "secret" }, 0);

    // Without the password the protected result cannot be signed: refused.
    const QByteArray oursBefore = ReadFileBytes(ours);
    Tool({ "merge", base, ours, theirs, "-o", ours }, 2);
    EXPECT_EQ(ReadFileBytes(ours), oursBefore);

    const QString out = env.Path("out.vtr");
    Tool({ "merge", base, ours, theirs, "-o", out, "--password", "secret" }, 0);
    EXPECT_EQ(ValueOf(out, kHole, kHoleSize), "2");
    EXPECT_EQ(ValueOf(out, kFlange, kFlangeWidth), "7");
    EXPECT_NE(ValueOf(out, kDistance, kDistanceSize), "(none)");
    Tool({ "verify", out }, 0);

    Tool({ "configure", theirs, "--rule", kHole, "--set", QStringLiteral("%1=3").arg(kHoleSize), "--password",
            "secret" },
        0);
    const QJsonObject r
        = Json(Tool({ "merge", base, ours, theirs, "-o", ours, "--password", "secret", "--format", "json" }, 1));
    ASSERT_EQ(r["conflicts"].toArray().size(), 1);
    EXPECT_EQ(r["conflicts"].toArray()[0].toObject()["theirs"].toString(), "3");
    EXPECT_EQ(ValueOf(ours, kHole, kHoleSize), "2");
    EXPECT_EQ(ValueOf(ours, kFlange, kFlangeWidth), "7");
    Tool({ "verify", ours }, 0);
}
