// The application directories dialog: its three fields and browse buttons,
// the database server field, OK staying open on a refused folder, Cancel
// changing nothing, and the command run through the real dialog.

#include "TestSupport.h"
#include "VtrDatabaseServer.h"
#include "modules/IniFile.h"
#include "modules/ModuleLists.h"
#include "settings/MachineEnvironment.h"
#include "settings/ui/VTRRMScriptLocnDlg.h"

#include <functional>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
using Field = ScriptLocationForm::Field;

QString StoredScriptFolder()
{
    return QString::fromStdString(
        CIniFile::GetValue("directory", "RULE_SCRIPT_LOCATION", GetConfigModuleIniPath().toStdString()));
}

struct Browse
{
    QString title;
    QString prompt;
    QString start;
};

// Prepares a test environment with the two variables set to existing folders.
struct Setup
{
    Setup()
    {
        env.Set("VTR_PRO_DATABASE_DIR", env.Path(QStringLiteral("database")));
        env.Set("VTRPRO_MANUAL_CHECKS", env.Path(QStringLiteral("checks")));
        QDir().mkpath(env.Path(QStringLiteral("database")));
        QDir().mkpath(env.Path(QStringLiteral("checks")));
        script = GetScriptDirectory();
    }
    ScopedTestEnv env;
    ScriptedMessages messages;
    QString script;
};
} // namespace

class VTRRMScriptLocnDlgTest : public QObject
{
    Q_OBJECT
private slots:
    void showsTheThreeFoldersInTheirGroups()
    {
        Setup s;
        ScriptLocationForm form(&s.script, false);
        CVTRRMScriptLocnDlg dialog(form);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Application Directories"));
        QStringList groups;
        for (const QGroupBox* g : dialog.findChildren<QGroupBox*>())
            groups << g->title();
        QCOMPARE(groups,
            (QStringList {
                "Database Directory", "ScriptRule Directory", "Manual Checklist Directory", "Database Server" }));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("61618"))->text(), s.env.Path(QStringLiteral("database")));
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("61616"))->text(), s.script);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("61621"))->text(), s.env.Path(QStringLiteral("checks")));
        for (const char* id : { "61619", "61617", "61622" })
            QCOMPARE(dialog.findChild<QPushButton*>(QLatin1String(id))->text(), QStringLiteral("..."));
    }

    void browseButtonsAskFromTheFolderInForceAndFillTheirField()
    {
        Setup s;
        ScriptLocationForm form(&s.script, false);
        CVTRRMScriptLocnDlg dialog(form);
        std::vector<Browse> asked;
        QStringList answers { s.env.Path(QStringLiteral("picked-db")), QString(), s.env.Path(QStringLiteral("c2")) };
        dialog.SetFolderBrowser([&](QWidget*, const QString& title, const QString& prompt, const QString& start) {
            asked.push_back({ title, prompt, start });
            return answers.takeFirst();
        });
        dialog.ScriptEdit()->setText(QStringLiteral("typed, not where browsing starts"));
        QTest::mouseClick(dialog.BrowseButton(Field::Database), Qt::LeftButton);
        QTest::mouseClick(dialog.BrowseButton(Field::Script), Qt::LeftButton); // cancelled
        QTest::mouseClick(dialog.BrowseButton(Field::ManualChecks), Qt::LeftButton);
        QCOMPARE(asked.size(), size_t(3));
        QCOMPARE(asked[0].title, QStringLiteral("Browse to Folder"));
        QCOMPARE(asked[0].prompt, QStringLiteral("Select the location to store the database"));
        QCOMPARE(asked[0].start, s.env.Path(QStringLiteral("database")));
        QCOMPARE(asked[1].prompt, QStringLiteral("Select the location to store the script"));
        QCOMPARE(asked[1].start, s.script);
        QCOMPARE(asked[2].prompt, QStringLiteral("Select the location to Add ManualChecklist to the RuleFile"));
        QCOMPARE(dialog.DatabaseEdit()->text(), s.env.Path(QStringLiteral("picked-db")));
        QCOMPARE(dialog.ScriptEdit()->text(), QStringLiteral("typed, not where browsing starts"));
        QCOMPARE(dialog.ManualChecksEdit()->text(), s.env.Path(QStringLiteral("c2")));
        QCOMPARE(form.DatabaseText(), s.env.Path(QStringLiteral("picked-db")));
    }

    void theSystemBrowserShowsItsPromptAndStartsAtTheFolder()
    {
        Setup s;
        ScriptLocationForm form(&s.script, false);
        CVTRRMScriptLocnDlg dialog(form);
        QString title;
        QString start;
        bool prompt = false;
        std::function<void()> answer = [&] {
            auto* browser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!browser) {
                QTimer::singleShot(10, answer);
                return;
            }
            title = browser->windowTitle();
            start = browser->directory().absolutePath();
            for (const QLabel* label : browser->findChildren<QLabel*>())
                prompt = prompt || label->text() == QStringLiteral("Select the location to store the database");
            static_cast<QDialog*>(browser)->accept(); // QFileDialog hides its accept()
        };
        QTimer::singleShot(0, answer);
        QTest::mouseClick(dialog.BrowseButton(Field::Database), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Browse to Folder"));
        QVERIFY(prompt);
        QCOMPARE(start, s.env.Path(QStringLiteral("database")));
        // Accepted as it opened: the starting folder is the choice.
        QCOMPARE(dialog.DatabaseEdit()->text(), s.env.Path(QStringLiteral("database")));
    }

    void theServerFieldHidesTheStoredPasswordAndNamesTheVariable()
    {
        Setup s;
        QString error;
        QVERIFY(vtr_db::SetDatabaseServer(QStringLiteral("host=shop dbname=vtrpro password=Sesame"), error));
        {
            ScriptLocationForm form(&s.script, false);
            CVTRRMScriptLocnDlg dialog(form);
            QCOMPARE(dialog.ServerEdit()->text(), QStringLiteral("host=shop dbname=vtrpro password=***"));
            QVERIFY(dialog.ServerOverrideNote()->isHidden());
        }
        s.env.Set("VTRPRO_DATABASE_URL", QStringLiteral("postgresql://vtrpro:Sesame@ci/vtrpro"));
        ScriptLocationForm form(&s.script, false);
        CVTRRMScriptLocnDlg dialog(form);
        QVERIFY(!dialog.ServerOverrideNote()->isHidden());
        QVERIFY(dialog.ServerOverrideNote()->text().contains(QLatin1String("postgresql://vtrpro@ci/vtrpro")));
        QVERIFY(!dialog.ServerOverrideNote()->text().contains(QLatin1String("Sesame")));
        // OK with the field as shown keeps the stored connection whole.
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!form.ServerChanged());
    }

    void okStaysOpenOnARefusedFolderWithTheOldOneBack()
    {
        Setup s;
        const QString old = s.script;
        ScriptLocationForm form(&s.script, false);
        CVTRRMScriptLocnDlg dialog(form);
        dialog.show();
        const QString typed = s.env.Path(QStringLiteral("not-there"));
        dialog.ScriptEdit()->setText(typed);
        s.messages.Answer(MsgAnswer::No);
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.ScriptEdit()->text(), old);
        QCOMPARE(s.messages.shown.size(), size_t(1));
        QCOMPARE(s.messages.shown[0].text, typed + QStringLiteral(" does not exist. Do you want to create it?"));

        dialog.DatabaseEdit()->setText(QStringLiteral("//server"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.DatabaseEdit()->text(), s.env.Path(QStringLiteral("database")));

        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(s.script, old);
    }

    void theCommandThroughTheDialogSavesWhatChanged()
    {
        Setup s;
        const QString database = s.env.Path(QStringLiteral("db2"));
        const QString script = s.env.Path(QStringLiteral("checks"));
        bool driven = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CVTRRMScriptLocnDlg*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            driven = true;
            dialog->DatabaseEdit()->setText(database);
            dialog->ScriptEdit()->setText(script);
            dialog->ManualChecksEdit()->clear();
            dialog->ServerEdit()->setText(QStringLiteral("postgresql://dbhost/vtrpro"));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")), Qt::LeftButton);
        });
        QVERIFY(ApplicationDirectories(MakeScriptLocationDialog(nullptr)).Run(false));
        QVERIFY(driven);
        QVERIFY(QFileInfo(database).isDir()); // offered and answered Yes
        QCOMPARE(qEnvironmentVariable("VTR_PRO_DATABASE_DIR"), database);
        QCOMPARE(vtr_db::DatabaseServer(), QStringLiteral("postgresql://dbhost/vtrpro"));
        QCOMPARE(MachineEnvironment::Value(QStringLiteral("VTR_PRO_DATABASE_DIR")), database);
        QVERIFY(!qEnvironmentVariableIsSet("VTRPRO_MANUAL_CHECKS"));
        QCOMPARE(StoredScriptFolder(), script);
    }

    // Writes the dialog's picture for the documentation when
    // VTRPRO_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("VTRPRO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("VTRPRO_SCREENSHOT_DIR not set");
        Setup s;
        s.env.Set("VTR_PRO_DATABASE_DIR", QStringLiteral("/srv/vtrpro/database"));
        s.env.Set("VTRPRO_MANUAL_CHECKS", QStringLiteral("/srv/vtrpro/manual-checks"));
        QString error;
        QVERIFY(vtr_db::SetDatabaseServer(QStringLiteral("postgresql://engineer:secret@dbhost/vtrpro"), error));
        QString script = QStringLiteral("/home/engineer/.config/VTRPro/ScriptDir");
        ScriptLocationForm form(&script, false);
        CVTRRMScriptLocnDlg dialog(form);
        dialog.resize(520, dialog.sizeHint().height());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(dialog.grab().save(dir + QStringLiteral("/application-directories.png")));
    }
};

QTEST_MAIN(VTRRMScriptLocnDlgTest)
#include "VTRRMScriptLocnDlgTest.moc"
