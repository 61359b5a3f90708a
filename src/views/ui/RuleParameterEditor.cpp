#include "views/ui/RuleParameterEditor.h"

#include "ConcreteVTRRule.h"
#include "views/RuleParameters.h"
#include "views/RuleStandardContext.h"
#include "views/ui/RuleParameterDlg.h"

#include <QApplication>

CRuleParameterEditor::CRuleParameterEditor(const ModuleSet& modules, std::function<QWidget*()> parent)
    : m_modules(modules)
    , m_parent(std::move(parent))
{ }

bool CRuleParameterEditor::EditRule(ConcreteVTRRule& rule)
{
    const std::unique_ptr<ConcreteVTRRule> defaults = FreshModuleRule(m_modules, rule);
    // Set by whoever configures a rule of a file made from a standard.
    const RuleStandardView* standard = CurrentRuleStandard();
    RuleParameterEdit edit(rule, defaults.get(), standard ? standard->rule.get() : nullptr);
    RuleParameterDlgOptions options;
    if (standard) {
        options.standardName = standard->standardName;
        options.readOnly = standard->locked;
        options.reason = standard->standardName.isEmpty()
            ? QStringLiteral("This rule is locked by the file's standard; its settings cannot be changed here.")
            : QStringLiteral("This rule is locked by the standard \"%1\"; its settings cannot be changed here.")
                  .arg(standard->standardName);
    }
    QWidget* parent = m_parent ? m_parent() : nullptr;
    if (!parent)
        parent = QApplication::activeWindow();
    CRuleParameterDlg dialog(edit, rule, parent, options);
    // A locked rule is only shown: however the dialog closes, nothing is written.
    if (dialog.exec() != QDialog::Accepted || options.readOnly)
        return false;
    return edit.Apply(rule);
}
