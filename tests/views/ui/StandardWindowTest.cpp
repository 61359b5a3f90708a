// A shop's standard and a file made from it, in the window, with the
// shipped modules: the standard locks a rule, the derived file marks the
// rules that override it, and "Update from standard…" previews and takes
// the standard's changes, keeping what was set here.

#include "TestSupport.h"

#include "VtrRule.h"
#include "app/AppContext.h"
#include "document/VTRRuleBuilderDoc.h"
#include "views/DocumentStandard.h"
#include "views/RuleDefaultsMarks.h"
#include "views/RuleListController.h"
#include "views/RuleListModel.h"
#include "views/StandardFiles.h"
#include "views/ui/StandardUpdateDlg.h"
#include "views/ui/VTRRMListCtrlEx.h"
#include "views/ui/VTRRuleBuilderView.h"

#include "ConcreteVTRRule.h"
#include "RuleEditor.h"

#include <memory>

#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QtTest>

namespace {
QString OwnerOf(const CVtrRule* rule)
{
    return rule->GetRuleCategory() + QLatin1Char('/') + rule->GetRuleName();
}

int RowOf(const RuleListModel* model, const QString& owner)
{
    for (int r = 0; r < model->RowCount(); ++r)
        if (OwnerOf(model->RuleAt(r)) == owner)
            return r;
    return -1;
}

struct OpenFile
{
    std::unique_ptr<CVTRRuleBuilderDoc> doc;
    std::unique_ptr<CVTRRuleBuilderView> view;
    OpenFile() = default;
    OpenFile(OpenFile&&) = default;
    // Closed as the program closes a window: the rules go back to their modules.
    ~OpenFile()
    {
        if (doc && view)
            doc->OnCloseDocument();
        view.reset();
    }
    RuleListController* List() const { return view->Controller(); }
    RuleListModel* Model() const { return view->Controller()->Model(); }
    CVtrRule* Rule(const QString& owner) const
    {
        const int row = RowOf(Model(), owner);
        return row >= 0 ? Model()->RuleAt(row) : nullptr;
    }
};
} // namespace

class StandardWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ShippedModulesApp> m_shipped;
    ScopedTestEnv* m_env = nullptr;
    ScriptedMessages* m_messages = nullptr;
    AppContext* m_app = nullptr;

    OpenFile Open(const QString& path)
    {
        OpenFile file;
        file.doc = std::make_unique<CVTRRuleBuilderDoc>(*m_app);
        if (path.isEmpty())
            file.doc->OnNewDocument();
        else if (!file.doc->OnOpenDocument(path))
            return file;
        file.view = std::make_unique<CVTRRuleBuilderView>(file.doc.get(), nullptr);
        file.view->resize(1000, 700);
        file.view->OnInitialUpdate();
        return file;
    }

    // Saves the standard as name.vtr and makes name-customer.vtr from it;
    // the customer file's path, or empty when either failed.
    QString SaveAndDerive(const OpenFile& standard, const QString& name)
    {
        const QString standardPath = m_env->Path(name + QStringLiteral(".vtr"));
        const QString derivedPath = m_env->Path(name + QStringLiteral("-customer.vtr"));
        if (!standard.doc->OnSaveDocument(standardPath)
            || DeriveRuleFile(standardPath, derivedPath, std::nullopt, m_app->Modules()).outcome != DeriveOutcome::Done)
            return {};
        return derivedPath;
    }

    // Update from standard… run where it should stop before its preview:
    // the message it gave, or what happened instead.
    QString UpdateStoppedWith(const OpenFile& file)
    {
        bool asked = false;
        file.view->SetUpdatePreview([&asked](const StandardUpdate&) { return asked = true; });
        m_messages->shown.clear();
        const bool updated = file.view->OnUpdateFromStandard();
        file.view->SetUpdatePreview([](const StandardUpdate&) { return false; });
        if (updated)
            return QStringLiteral("(updated)");
        if (asked)
            return QStringLiteral("(the preview was shown)");
        return m_messages->shown.empty() ? QStringLiteral("(nothing said)") : m_messages->shown.back().text;
    }

private slots:
    void initTestCase()
    {
        m_shipped = std::make_unique<ShippedModulesApp>();
        m_env = &m_shipped->Env();
        m_messages = &m_shipped->Messages();
        m_app = &m_shipped->App();
        QVERIFY(m_shipped->Loaded());
    }
    void cleanupTestCase() { m_shipped.reset(); }

    void derivedFileMarksOverridesAndTakesTheStandardsChanges()
    {
        // The standard: three ticked rules, the second locked.
        OpenFile standard = Open(QString());
        QVERIFY(standard.Model()->RowCount() > 10);
        for (int r : { 2, 5, 7 })
            QVERIFY(standard.List()->SetChecked(r, true));
        const QString tightened = OwnerOf(standard.Model()->RuleAt(2));
        const QString locked = OwnerOf(standard.Model()->RuleAt(5));
        const QString both = OwnerOf(standard.Model()->RuleAt(7));
        QItemSelectionModel* selection = standard.view->ListCtrl()->selectionModel();
        selection->select(
            standard.Model()->index(5, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        standard.view->LockSelectedRules(true);
        QVERIFY(IsLockedInStandard(*standard.doc, *standard.Model()->RuleAt(5)));
        QVERIFY(!IsLockedInStandard(*standard.doc, *standard.Model()->RuleAt(2)));
        QVERIFY(standard.doc->IsModified());
        const QString standardPath = m_env->Path(QStringLiteral("standard.vtr"));
        QVERIFY(standard.doc->OnSaveDocument(standardPath));

        const QString derivedPath = m_env->Path(QStringLiteral("customer/customer.vtr"));
        QVERIFY(QDir().mkpath(QFileInfo(derivedPath).absolutePath()));
        const DeriveResult derived = DeriveRuleFile(standardPath, derivedPath, std::nullopt, m_app->Modules());
        QCOMPARE(derived.outcome, DeriveOutcome::Done);
        QCOMPARE(derived.rules, 3);

        OpenFile customer = Open(derivedPath);
        QVERIFY(customer.view);
        QVERIFY(IsDerivedDocument(*customer.doc));
        QVERIFY(!IsDerivedDocument(*standard.doc));
        QVERIFY(customer.view->DefaultsMarker()->WaitIdle(60000));
        for (int r = 0; r < customer.Model()->RowCount(); ++r)
            QVERIFY2(!customer.Model()->index(r, 0).data(RuleListModel::OverridesRole).toBool(),
                qPrintable(OwnerOf(customer.Model()->RuleAt(r))));

        // The locked rule: the editor learns it, with the standard's rule in the file's units.
        const std::unique_ptr<RuleStandardView> lockedView = StandardViewOf(*customer.doc, *customer.Rule(locked));
        QVERIFY(lockedView && lockedView->locked && lockedView->rule);
        QCOMPARE(lockedView->rule->GetCriticality(), customer.Rule(locked)->GetCriticality());
        QCOMPARE(lockedView->standardName, QStringLiteral("standard.vtr"));
        QVERIFY(!StandardViewOf(*customer.doc, *customer.Rule(both))->locked);
        QVERIFY(!StandardViewOf(*standard.doc, *standard.Rule(both)));
        QCOMPARE(StandardLocks(*customer.doc).size(), size_t(1));

        // Set here: one rule's criticality. Its row is marked, the others not.
        CVtrRule* mine = customer.Rule(both);
        const int ownCriticality = mine->GetCriticality() == 5 ? 1 : 5;
        mine->SetCriticality(ownCriticality);
        customer.view->RefreshOverrideMarks();
        QVERIFY(customer.view->DefaultsMarker()->WaitIdle(60000));
        const QModelIndex mineIndex = customer.Model()->index(RowOf(customer.Model(), both), 0);
        QVERIFY(mineIndex.data(RuleListModel::OverridesRole).toBool());
        QVERIFY2(
            mineIndex.data(Qt::ToolTipRole).toString().contains(QStringLiteral("Overrides the standard: criticality")),
            qPrintable(mineIndex.data(Qt::ToolTipRole).toString()));
        QVERIFY(!customer.Model()
                     ->index(RowOf(customer.Model(), tightened), 0)
                     .data(RuleListModel::OverridesRole)
                     .toBool());

        // Nothing changed in the standard yet: up to date, nothing asked.
        const QString upToDate = UpdateStoppedWith(customer);
        QVERIFY2(upToDate.contains(QStringLiteral("up to date")), qPrintable(upToDate));

        // The standard changes two criticalities and the locked rule's.
        const auto other = [](int c) { return c == 2 ? 4 : 2; };
        standard.Rule(tightened)->SetCriticality(other(standard.Rule(tightened)->GetCriticality()));
        standard.Rule(both)->SetCriticality(other(ownCriticality));
        standard.Rule(locked)->SetCriticality(other(standard.Rule(locked)->GetCriticality()));
        standard.doc->SetModifiedFlag(true);
        QVERIFY(standard.doc->OnSaveDocument(standardPath));
        const int standardTightened = standard.Rule(tightened)->GetCriticality();
        const int standardLocked = standard.Rule(locked)->GetCriticality();

        // Cancel in the preview leaves the file as it is.
        int conflicts = -1;
        size_t changes = 0;
        int previewRows = -1;
        QString previewCounts;
        bool take = false;
        customer.view->SetUpdatePreview([&](const StandardUpdate& update) {
            conflicts = static_cast<int>(update.result.conflicts.size());
            changes = update.result.changed.size();
            // The preview window shows the same lines.
            CStandardUpdateDlg preview(update, QStringLiteral("customer.vtr"));
            previewRows = preview.Table()->model()->rowCount();
            previewCounts = preview.Counts()->text();
            return take;
        });
        QVERIFY(!customer.view->OnUpdateFromStandard());
        QCOMPARE(conflicts, 1);
        QCOMPARE(changes, size_t(2));
        QCOMPARE(previewRows, 3);
        QVERIFY2(
            previewCounts.startsWith(QStringLiteral("2 setting(s) change, 0 rule(s) added, 0 removed, 1 conflict(s)")),
            qPrintable(previewCounts));
        QVERIFY(customer.Rule(tightened)->GetCriticality() != standardTightened);

        // OK takes them: what was not set here follows, the conflict keeps ours, the locked rule follows.
        take = true;
        QVERIFY(customer.view->OnUpdateFromStandard());
        QVERIFY(customer.doc->IsModified());
        QCOMPARE(customer.Rule(tightened)->GetCriticality(), standardTightened);
        QCOMPARE(customer.Rule(locked)->GetCriticality(), standardLocked);
        QCOMPARE(customer.Rule(both)->GetCriticality(), ownCriticality);
        QVERIFY(customer.view->DefaultsMarker()->WaitIdle(60000));
        QVERIFY(customer.Model()->index(RowOf(customer.Model(), both), 0).data(RuleListModel::OverridesRole).toBool());
        QVERIFY(!customer.Model()
                     ->index(RowOf(customer.Model(), tightened), 0)
                     .data(RuleListModel::OverridesRole)
                     .toBool());

        // Saved, the file is up to date with its standard.
        QVERIFY(customer.doc->OnSaveDocument(derivedPath));
        const QString saved = UpdateStoppedWith(customer);
        QVERIFY2(saved.contains(QStringLiteral("up to date")), qPrintable(saved));
    }

    void anUpdateWithARuleNoModuleOffersIsRefusedBeforeAnythingChanges()
    {
        OpenFile standard = Open(QString());
        QVERIFY(standard.List()->SetChecked(3, true));
        const QString derivedPath = SaveAndDerive(standard, QStringLiteral("ghost"));
        QVERIFY(!derivedPath.isEmpty());
        const QString standardPath = m_env->Path(QStringLiteral("ghost.vtr"));
        // The standard gains a rule of a module this seat has not registered.
        QByteArray text = ReadFileBytes(standardPath);
        const int end = text.lastIndexOf("</VTRExpress>");
        QVERIFY(end > 0);
        text.insert(
            end, "<Rule Name=\"Ghost\" RuleCategory=\"Nowhere\" RuleModule=\"No Such Module\" Selected=\"1\"/>\n");
        WriteFileBytes(standardPath, text);

        OpenFile customer = Open(derivedPath);
        QVERIFY(customer.view);
        const std::vector<std::string> kept = customer.doc->FileDetails().keptElements;
        const QString refused = UpdateStoppedWith(customer);
        QVERIFY2(refused.contains(QStringLiteral("\"Ghost\" (module \"No Such Module\")")), qPrintable(refused));
        // The baseline did not move on: once the module is there, the update still brings the rule.
        QVERIFY(!customer.doc->IsModified());
        QVERIFY(customer.doc->FileDetails().keptElements == kept);
    }

    void lockedRulesKeepTheStandardsSettingsInTheWindow()
    {
        OpenFile standard = Open(QString());
        for (int r : { 1, 4 })
            QVERIFY(standard.List()->SetChecked(r, true));
        const QString locked = OwnerOf(standard.Model()->RuleAt(4));
        QItemSelectionModel* selection = standard.view->ListCtrl()->selectionModel();
        // A rule the standard does not hold cannot be locked: its files would never get it.
        selection->select(
            standard.Model()->index(6, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        const std::vector<std::string> before = standard.doc->FileDetails().keptElements;
        standard.view->LockSelectedRules(true);
        QVERIFY(standard.doc->FileDetails().keptElements == before);
        selection->select(
            standard.Model()->index(4, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        standard.view->LockSelectedRules(true);
        QCOMPARE(LocksInStandard(*standard.doc).size(), size_t(1));
        const QString derivedPath = SaveAndDerive(standard, QStringLiteral("lock"));
        QVERIFY(!derivedPath.isEmpty());

        OpenFile customer = Open(derivedPath);
        QVERIFY(customer.view);
        CVtrRule* rule = customer.Rule(locked);
        QVERIFY(rule);
        const int criticality = rule->GetCriticality();
        const int row = RowOf(customer.Model(), locked);
        customer.view->ListCtrl()->selectionModel()->select(
            customer.Model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

        // An editor that knows nothing of locks (as a module may bring) changes the rule: it is put back.
        struct Careless : IVtrRuleEditor
        {
            bool EditRule(ConcreteVTRRule& edited) override
            {
                edited.SetCriticality(edited.GetCriticality() == 1 ? 5 : 1);
                return true;
            }
        } careless;
        VtrSetRuleEditor(&careless);
        customer.view->OnConfigureRule();
        VtrSetRuleEditor(nullptr);
        QCOMPARE(rule->GetCriticality(), criticality);
        QVERIFY(!customer.doc->IsModified());

        // Reset to Default leaves it as the standard sets it, and says so.
        rule->SetCriticality(criticality == 1 ? 5 : 1);
        m_messages->shown.clear();
        customer.view->SetResetQuestion([] { return true; });
        QVERIFY(!customer.view->OnResetToDefault());
        QCOMPARE(rule->GetCriticality(), criticality == 1 ? 5 : 1);
        QVERIFY(!m_messages->shown.empty());
        QVERIFY2(m_messages->shown.back().text.contains(QStringLiteral("locked by the standard")),
            qPrintable(m_messages->shown.back().text));
    }

    void aFileNotMadeFromAStandardIsNotUpdated()
    {
        OpenFile plain = Open(QString());
        const QString refused = UpdateStoppedWith(plain);
        QVERIFY2(refused.contains(QStringLiteral("was not made from a standard")), qPrintable(refused));
    }
};

QTEST_MAIN(StandardWindowTest)
#include "StandardWindowTest.moc"
