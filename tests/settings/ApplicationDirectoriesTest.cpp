// The application directories: the script-rule folder in "ConfigModule.ini",
// the folder checks and their dialogue, and the command's checks on OK and
// order of saving, driven through the dialog's form.

#include "TestSupport.h"

#include "modules/IniFile.h"
#include "modules/ModuleLists.h"
#include "VtrDatabaseServer.h"
#include "settings/ApplicationDirectories.h"
#include "settings/MachineEnvironment.h"

#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
QByteArray Read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QString StoredScriptFolder()
{
    return QString::fromStdString(
        CIniFile::GetValue("directory", "RULE_SCRIPT_LOCATION", GetConfigModuleIniPath().toStdString()));
}

QStringList Texts(const ScriptedMessages& messages)
{
    QStringList texts;
    for (const auto& m : messages.shown)
        texts << m.text;
    return texts;
}

class AppDirectoriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.Set("VTR_PRO_DATABASE_DIR", env.Path(QStringLiteral("database")));
        env.Set("VTRPRO_MANUAL_CHECKS", env.Path(QStringLiteral("checks")));
        QDir().mkpath(env.Path(QStringLiteral("database")));
        QDir().mkpath(env.Path(QStringLiteral("checks")));
    }
    ScopedTestEnv env;
    ScriptedMessages messages;
};

TEST_F(AppDirectoriesTest, FirstUseStoresTheDefaultScriptFolderAndCreatesIt)
{
    const QString ini = env.DataSettings() + QStringLiteral("ConfigModule.ini");
    ASSERT_FALSE(QFileInfo::exists(ini));
    const QString expected = env.DataSettings() + QStringLiteral("ScriptDir");
    EXPECT_EQ(GetScriptDirectory(), expected);
    EXPECT_TRUE(QFileInfo(expected).isDir());
    EXPECT_EQ(StoredScriptFolder(), expected);
    EXPECT_TRUE(Read(ini).contains("[RULE_SCRIPT_LOCATION]"));

    // A stored folder is taken as it stands and created when missing; the
    // other sections are left alone.
    const QString other = env.Path(QStringLiteral("scripts"));
    Write(ini, "[RULE_DATABASE_MODULES]\nModule1=/x.so\n[RULE_SCRIPT_LOCATION]\ndirectory=" + other.toUtf8() + "\n");
    EXPECT_EQ(GetScriptDirectory(), other);
    EXPECT_TRUE(QFileInfo(other).isDir());
    EXPECT_TRUE(Read(ini).contains("Module1=/x.so"));
}

TEST_F(AppDirectoriesTest, CheckFolderTellsUsableMissingReadOnlyInvalidAndAFile)
{
    const QString dir = env.Path(QStringLiteral("dir"));
    ASSERT_TRUE(QDir().mkpath(dir));
    Write(env.Path(QStringLiteral("plain")), "x");
    struct Case
    {
        QString path;
        FolderCheck expected;
    };
    const Case cases[] = {
        { dir, FolderCheck::Usable },
        { dir + QStringLiteral("/"), FolderCheck::Usable },
        { dir + QStringLiteral("/."), FolderCheck::Usable }, // the folder itself
        { QLatin1Char('/') + dir, FolderCheck::Usable }, // "//tmp/..." is a server and a share
        { dir + QStringLiteral("."), FolderCheck::Missing }, // another name, not the same folder
        { env.Path(QStringLiteral("missing")), FolderCheck::Missing },
        { env.Path(QStringLiteral("plain")), FolderCheck::NotAFolder }, // a file stands there
        { env.Path(QStringLiteral("plain/")), FolderCheck::NotAFolder },
        { env.Path(QStringLiteral("plain/sub")), FolderCheck::Missing }, // cannot be made, but nothing stands there
        { QStringLiteral("/proc"), FolderCheck::ReadOnly }, // no file can be created there, not even by root
        { QString(), FolderCheck::InvalidPath },
        { QStringLiteral("."), FolderCheck::InvalidPath },
        { QStringLiteral("relative/folder"), FolderCheck::InvalidPath },
        { QStringLiteral("C:\\Scripts"), FolderCheck::InvalidPath },
        { QStringLiteral("//server"), FolderCheck::InvalidPath },
        { QStringLiteral("//server/"), FolderCheck::InvalidPath },
        { QStringLiteral("///share/"), FolderCheck::InvalidPath },
        { dir + QStringLiteral("\nPATH=/x"), FolderCheck::InvalidPath },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFolder(c.path), c.expected) << c.path.toStdString();
}

TEST_F(AppDirectoriesTest, TheWriteProbeLeavesTheUsersFilesAndNothingElse)
{
    const QString dir = env.Path(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // Files named like probes, the user's own.
    Write(dir + QStringLiteral("/_t.txt"), "user data");
    Write(dir + QStringLiteral("/.vtrpro-write-probe-XXXXXX"), "user data too");
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(CheckFolder(dir), FolderCheck::Usable);
    EXPECT_EQ(CheckFolder(dir + QStringLiteral("/.")), FolderCheck::Usable);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(Read(dir + QStringLiteral("/_t.txt")), QByteArray("user data"));
    EXPECT_EQ(Read(dir + QStringLiteral("/.vtrpro-write-probe-XXXXXX")), QByteArray("user data too"));
}

TEST_F(AppDirectoriesTest, ValidateFolderAsksWarnsAndRefuses)
{
    struct Case
    {
        const char* what;
        QString path;
        MsgAnswer answer;
        FolderCheck expected;
        QString message;
        MsgIcon icon;
        bool created;
    };
    const QString missing = env.Path(QStringLiteral("new"));
    const QString deep = env.Path(QStringLiteral("no/parent"));
    const Case cases[] = {
        { "missing, Yes", missing, MsgAnswer::Yes, FolderCheck::Usable,
            missing + QStringLiteral(" does not exist. Do you want to create it?"), MsgIcon::Question, true },
        { "missing, No", missing + QStringLiteral("2"), MsgAnswer::No, FolderCheck::Missing,
            missing + QStringLiteral("2 does not exist. Do you want to create it?"), MsgIcon::Question, false },
        { "read-only", QStringLiteral("/proc"), MsgAnswer::Ok, FolderCheck::ReadOnly,
            QStringLiteral("/proc is read only folder, please grant the permission to write to this folder."),
            MsgIcon::Warning, true },
        { "invalid", QStringLiteral("//server"), MsgAnswer::Ok, FolderCheck::InvalidPath,
            QStringLiteral("//server is not a valid path"), MsgIcon::Error, false },
        // Not offered for creation: making a folder where a file stands can only fail.
        { "a file", env.Path(QStringLiteral("a-file")), MsgAnswer::Ok, FolderCheck::NotAFolder,
            env.Path(QStringLiteral("a-file")) + QStringLiteral(" is a file, not a folder. Choose a folder."),
            MsgIcon::Error, false },
    };
    Write(env.Path(QStringLiteral("a-file")), "kept");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.shown.clear();
        messages.Answer(c.answer);
        EXPECT_EQ(ValidateFolder(c.path), c.expected);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, c.message);
        EXPECT_EQ(messages.shown[0].icon, c.icon);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("VTRRuleBuilder"));
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.created);
    }

    // Only one level is created: a missing parent is a failure to create.
    messages.shown.clear();
    messages.Answer(MsgAnswer::Yes);
    EXPECT_EQ(ValidateFolder(deep), FolderCheck::Missing);
    EXPECT_EQ(Texts(messages),
        (QStringList { deep + QStringLiteral(" does not exist. Do you want to create it?"),
            QStringLiteral("Could not create folder ") + deep + QStringLiteral(".") }));
    EXPECT_FALSE(QFileInfo::exists(env.Path(QStringLiteral("no"))));
}

// The command with a dialog that plays the user: each step gets the form
// and the field texts, and the dialog ends with OK once Accept takes them.
class CommandTest : public AppDirectoriesTest
{
protected:
    using Step = std::function<void(ScriptLocationForm&, ScriptLocationForm::Fields&)>;

    // Runs the command; each step changes the fields and presses OK. The
    // dialog ends with OK at the first accepted press, with Cancel when every
    // press is refused.
    bool RunCommand(std::vector<Step> steps, bool documentOpen = false)
    {
        ApplicationDirectories command([this, steps](ScriptLocationForm& form) {
            ScriptLocationForm::Fields fields = form.InitialFields();
            opened = fields;
            for (const Step& step : steps) {
                step(form, fields);
                if (form.Accept(fields))
                    return true;
                refusedFields.push_back(fields);
            }
            return false;
        });
        return command.Run(documentOpen);
    }

    QString Script() const { return env.DataSettings() + QStringLiteral("ScriptDir"); }

    ScriptLocationForm::Fields opened;
    std::vector<ScriptLocationForm::Fields> refusedFields;
};

TEST_F(CommandTest, OpensWithTheThreeFoldersAndCancelChangesNothing)
{
    const QByteArray environment = "LANG=C\n";
    Write(MachineEnvironment::FilePath(), environment);
    EXPECT_FALSE(RunCommand({ [](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.script = QStringLiteral("relative");
        f.manualChecks.clear();
    } }));
    EXPECT_EQ(opened.database, env.Path(QStringLiteral("database")));
    EXPECT_EQ(opened.script, Script());
    EXPECT_EQ(opened.manualChecks, env.Path(QStringLiteral("checks")));
    EXPECT_EQ(StoredScriptFolder(), Script());
    EXPECT_EQ(qEnvironmentVariable("VTRPRO_MANUAL_CHECKS"), env.Path(QStringLiteral("checks")));
    EXPECT_EQ(Read(MachineEnvironment::FilePath()), environment);
}

TEST_F(CommandTest, AMissingFolderAnsweredNoKeepsTheDialogOpenWithTheOldFolder)
{
    const QString typed = env.Path(QStringLiteral("not-yet"));
    messages.Answer(MsgAnswer::No);
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.script = typed; } }));
    ASSERT_EQ(refusedFields.size(), 1u);
    EXPECT_EQ(refusedFields[0].script, Script());
    EXPECT_FALSE(QFileInfo::exists(typed));
    EXPECT_EQ(StoredScriptFolder(), Script());

    // Answered Yes on the next OK: created and stored as typed.
    refusedFields.clear();
    messages.Answer(MsgAnswer::Yes);
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.script = typed; } }));
    EXPECT_TRUE(QFileInfo(typed).isDir());
    EXPECT_EQ(StoredScriptFolder(), typed);
}

TEST_F(CommandTest, AFolderWithAFinalDotIsTheSameFolderAndIsStoredAsTyped)
{
    const QString folder = env.Path(QStringLiteral("scripts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString typed = folder + QStringLiteral("/.");
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.script = typed; } }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(StoredScriptFolder(), typed);
}

TEST_F(CommandTest, ALetterCaseChangeNamesAnotherFolderAndIsChecked)
{
    // Folder names are case-sensitive: "scriptdir" is not "ScriptDir".
    const QString lower = env.DataSettings() + QStringLiteral("scriptdir");
    messages.Answer(MsgAnswer::No);
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.script = lower; } }));
    EXPECT_EQ(Texts(messages), QStringList { lower + QStringLiteral(" does not exist. Do you want to create it?") });
    EXPECT_EQ(StoredScriptFolder(), Script());

    // The same text is no change: nothing is checked or written.
    messages.shown.clear();
    const QByteArray ini = Read(GetConfigModuleIniPath());
    EXPECT_TRUE(RunCommand({ [](ScriptLocationForm&, ScriptLocationForm::Fields&) {} }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Read(GetConfigModuleIniPath()), ini);
}

TEST_F(CommandTest, ARefusedDatabaseFolderIsRestoredAndAClearedOneIsNotAValidPath)
{
    const QString database = env.Path(QStringLiteral("database"));
    EXPECT_FALSE(RunCommand({
        [](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.database = QStringLiteral("//server"); },
        [](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.database.clear(); },
    }));
    ASSERT_EQ(refusedFields.size(), 2u);
    EXPECT_EQ(refusedFields[0].database, database);
    EXPECT_EQ(refusedFields[1].database, database);
    EXPECT_EQ(Texts(messages),
        (QStringList { QStringLiteral("//server is not a valid path"), QStringLiteral(" is not a valid path") }));
    EXPECT_EQ(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), database);
}

TEST_F(CommandTest, ARefusedScriptFolderStopsBeforeTheDatabaseFolderIsChecked)
{
    EXPECT_FALSE(RunCommand({ [](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.script = QStringLiteral("scripts");
        f.database = QStringLiteral("db");
    } }));
    EXPECT_EQ(Texts(messages), QStringList { QStringLiteral("scripts is not a valid path") });
    ASSERT_EQ(refusedFields.size(), 1u);
    EXPECT_EQ(refusedFields[0].script, Script());
    EXPECT_EQ(refusedFields[0].database, QStringLiteral("db"));
}

TEST_F(CommandTest, ClearingTheManualChecklistFolderRemovesTheVariable)
{
    Write(MachineEnvironment::FilePath(), "LANG=C\nVTRPRO_MANUAL_CHECKS=\"" + env.Path("checks").toUtf8() + "\"\n");
    EXPECT_TRUE(RunCommand({ [](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.manualChecks.clear(); } }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(Read(MachineEnvironment::FilePath()), QByteArray("LANG=C\n"));
    EXPECT_FALSE(qEnvironmentVariableIsSet("VTRPRO_MANUAL_CHECKS"));
}

TEST_F(CommandTest, ChangedFoldersAreWrittenDatabaseThenScriptThenManualChecklist)
{
    const QString database = env.Path(QStringLiteral("db2"));
    const QString script = env.Path(QStringLiteral("scripts2"));
    const QString checks = env.Path(QStringLiteral("checks, new"));
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.database = database;
        f.script = script;
        f.manualChecks = checks;
    } }));
    EXPECT_EQ(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), database);
    EXPECT_EQ(qEnvironmentVariable("VTRPRO_MANUAL_CHECKS"), checks);
    EXPECT_EQ(MachineEnvironment::Value(QStringLiteral("VTR_PRO_DATABASE_DIR")), database);
    EXPECT_EQ(MachineEnvironment::Value(QStringLiteral("VTRPRO_MANUAL_CHECKS")), checks);
    EXPECT_EQ(StoredScriptFolder(), script);
    // All three folders were offered for creation, script first, manual checklist last.
    EXPECT_TRUE(QFileInfo(database).isDir());
    EXPECT_TRUE(QFileInfo(script).isDir());
    EXPECT_TRUE(QFileInfo(checks).isDir());
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_TRUE(messages.shown[2].text.startsWith(checks + QStringLiteral(" does not exist")));
}

TEST_F(CommandTest, AManualChecklistFolderIsCheckedLikeTheOthers)
{
    const QString missing = env.Path(QStringLiteral("checks-missing"));
    const QString file = env.Path(QStringLiteral("checks-file"));
    Write(file, "a file where the folder should be");
    messages.Answer(MsgAnswer::No);
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.manualChecks = missing; },
        [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.manualChecks = file; } }));
    // Each refusal kept the dialog open with the old text back in the field.
    const QString before = opened.manualChecks;
    ASSERT_EQ(refusedFields.size(), 2u);
    EXPECT_EQ(refusedFields[0].manualChecks, before);
    EXPECT_EQ(refusedFields[1].manualChecks, before);
    EXPECT_EQ(Texts(messages),
        (QStringList { missing + QStringLiteral(" does not exist. Do you want to create it?"),
            file + QStringLiteral(" is a file, not a folder. Choose a folder.") }));
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(qEnvironmentVariable("VTRPRO_MANUAL_CHECKS"), before);
    EXPECT_FALSE(Read(MachineEnvironment::FilePath()).contains("checks-"));
}

TEST_F(CommandTest, WithoutTheMachineEnvironmentEachChangedVariableFailsOnceAndTheScriptFolderIsSaved)
{
    Write(env.Path(QStringLiteral("blocker")), "a file, so nothing can be written below it");
    env.Set("VTRPRO_MACHINE_ENVIRONMENT_FILE", env.Path(QStringLiteral("blocker/environment")));
    const QString script = env.Path(QStringLiteral("checks"));
    // What was stored when each failure was shown shows the order of saving.
    QStringList storedAtFailure;
    messages.onShow = [&](const ScriptedMessages::Shown& m) {
        if (m.text.startsWith(QLatin1String("Administrator")))
            storedAtFailure << StoredScriptFolder();
    };
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.database = env.Path(QStringLiteral("checks"));
        f.script = script;
        f.manualChecks.clear();
    } }));
    const QString rights = QStringLiteral("Administrator Rights are needed to set the database directory.");
    EXPECT_EQ(Texts(messages), (QStringList { rights, rights }));
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Error);
    EXPECT_EQ(storedAtFailure, (QStringList { Script(), script }));
    EXPECT_EQ(StoredScriptFolder(), script);
    EXPECT_EQ(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), env.Path(QStringLiteral("database")));
    EXPECT_EQ(qEnvironmentVariable("VTRPRO_MANUAL_CHECKS"), env.Path(QStringLiteral("checks")));
}

TEST_F(CommandTest, AChangedScriptFolderWithADocumentOpenAsksToReopen)
{
    const QString script = env.Path(QStringLiteral("checks"));
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.script = script; } }, true));
    EXPECT_EQ(Texts(messages),
        QStringList { QStringLiteral("To apply script directory change, please reopen all documents.") });
    EXPECT_EQ(messages.shown[0].icon, MsgIcon::Warning);

    // No document open, or no change: no warning.
    messages.shown.clear();
    EXPECT_TRUE(RunCommand({ [](ScriptLocationForm&, ScriptLocationForm::Fields&) {} }, true));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CommandTest, ABrowsedDatabaseFolderIsNotCheckedAgainButATypedOneIs)
{
    const QString browsed = env.Path(QStringLiteral("browsed-but-gone"));
    EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm& form, ScriptLocationForm::Fields& f) {
        EXPECT_EQ(form.BrowseStart(ScriptLocationForm::Field::Database), env.Path(QStringLiteral("database")));
        form.Browsed(ScriptLocationForm::Field::Database, browsed, f);
        EXPECT_EQ(f.database, browsed);
    } }));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), browsed);

    // Browsing the manual-checklist folder does not take a typed database folder unchecked.
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm& form, ScriptLocationForm::Fields& f) {
        f.database = QStringLiteral("typed");
        form.Browsed(ScriptLocationForm::Field::ManualChecks, env.Path(QStringLiteral("checks")), f);
    } }));
    EXPECT_EQ(Texts(messages), QStringList { QStringLiteral("typed is not a valid path") });

    // The script-rule browse starts at the folder in force, not the field's text.
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm& form, ScriptLocationForm::Fields& f) {
        f.script = QStringLiteral("typed");
        EXPECT_EQ(form.BrowseStart(ScriptLocationForm::Field::Script), Script());
    } }));
}
// The database server field: the stored connection string shown without its
// password, kept as stored unless edited, written with the folders on OK.
class ServerFieldTest : public CommandTest
{
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        env.Set("VTRPRO_DATABASE_URL", QString());
    }
    static void Store(const QString& connection)
    {
        QString error;
        ASSERT_TRUE(vtr_db::SetDatabaseServer(connection, error)) << error.toStdString();
    }
    static QString Stored()
    {
        QString source;
        const QString server = vtr_db::DatabaseServer(&source);
        return source == QLatin1String("setting") ? server : QString();
    }
    static Step SetServer(const QString& text)
    {
        return [text](ScriptLocationForm&, ScriptLocationForm::Fields& f) { f.server = text; };
    }
};

TEST_F(ServerFieldTest, TheStoredPasswordIsNeverShownAndKeptUnlessEdited)
{
    struct Case
    {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        { "postgresql://vtrpro:Sesame@shop/vtrpro", "postgresql://vtrpro@shop/vtrpro" },
        { "postgresql://shop/vtrpro?password=Sesame&sslmode=require",
            "postgresql://shop/vtrpro?sslmode=require&password=***" },
        { "host=shop dbname=vtrpro password='Ses ame'", "host=shop dbname=vtrpro password=***" },
        { "service=shop", "service=shop" },
    };
    for (const Case& c : cases) {
        Store(QLatin1String(c.stored));
        const QByteArray file = Read(vtr_db::DatabaseServerSettingsPath());
        // Other folders change; the server field is left as shown.
        EXPECT_TRUE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
            f.manualChecks = env.Path(QStringLiteral("database"));
        } }));
        EXPECT_EQ(opened.server, QLatin1String(c.shown)) << c.stored;
        EXPECT_FALSE(opened.server.contains(QLatin1String("Sesame"))) << c.stored;
        EXPECT_EQ(Read(vtr_db::DatabaseServerSettingsPath()), file) << c.stored;
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ServerFieldTest, AnEditedServerIsStoredAndAMaskedPasswordKeepsTheStoredOne)
{
    Store(QStringLiteral("host=shop dbname=vtrpro password='Ses ame'"));
    // Only the host edited: the masked password stands for the stored one.
    EXPECT_TRUE(RunCommand({ SetServer(QStringLiteral("host=shop2 dbname=vtrpro password=***")) }));
    EXPECT_EQ(Stored(), QStringLiteral("host=shop2 dbname=vtrpro password='Ses ame'"));

    Store(QStringLiteral("postgresql://shop/vtrpro?password=Ses%20ame"));
    EXPECT_TRUE(RunCommand({ SetServer(QStringLiteral("postgresql://shop2/vtrpro?password=***")) }));
    EXPECT_EQ(Stored(), QStringLiteral("postgresql://shop2/vtrpro?password=Ses%20ame"));

    // A new server typed whole replaces it; an empty field removes it.
    EXPECT_TRUE(RunCommand({ SetServer(QStringLiteral("  postgresql://db.shop.example/vtrpro  ")) }));
    EXPECT_EQ(Stored(), QStringLiteral("postgresql://db.shop.example/vtrpro"));
    EXPECT_TRUE(RunCommand({ SetServer(QString()) }));
    EXPECT_TRUE(Stored().isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ServerFieldTest, ARefusedServerKeepsTheDialogOpenAndChangesNothing)
{
    Store(QStringLiteral("postgresql://shop/vtrpro"));
    const QString newDatabase = env.Path(QStringLiteral("db2"));
    ASSERT_TRUE(QDir().mkpath(newDatabase));
    // A line break would end the setting early.
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.database = newDatabase;
        f.server = QStringLiteral("host=shop\ndbname=other");
    } }));
    ASSERT_EQ(refusedFields.size(), 1u);
    EXPECT_EQ(refusedFields[0].server, QStringLiteral("postgresql://shop/vtrpro"));
    EXPECT_EQ(
        Texts(messages), QStringList { QStringLiteral("A connection string is one line without control characters.") });

    // The setting's file cannot be written (a folder stands in its place):
    // said, and no folder is written either.
    messages.shown.clear();
    refusedFields.clear();
    Store(QString());
    QFile::remove(vtr_db::DatabaseServerSettingsPath());
    ASSERT_TRUE(QDir().mkpath(vtr_db::DatabaseServerSettingsPath()));
    EXPECT_FALSE(RunCommand({ [&](ScriptLocationForm&, ScriptLocationForm::Fields& f) {
        f.database = newDatabase;
        f.server = QStringLiteral("postgresql://shop/vtrpro");
    } }));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QLatin1String("The database server could not be stored: ")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), env.Path(QStringLiteral("database")));
}

TEST_F(ServerFieldTest, TheVariableIsNamedAsOverridingTheSetting)
{
    ScriptLocationForm quiet(nullptr, false);
    EXPECT_TRUE(quiet.ServerOverride().isEmpty());
    env.Set("VTRPRO_DATABASE_URL", QStringLiteral("postgresql://vtrpro:Sesame@ci/vtrpro"));
    ScriptLocationForm form(nullptr, false);
    EXPECT_EQ(form.ServerOverride(), QStringLiteral("postgresql://vtrpro@ci/vtrpro"));
    // The field still shows (and edits) the stored setting, not the variable.
    EXPECT_TRUE(form.InitialFields().server.isEmpty());
}
} // namespace
