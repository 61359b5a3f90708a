#include "document/CanonicalRuleText.h"

#include "document/FileDetails.h"

#include "VtrXMLDocument.h"
#include "VtrXMLNode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <tuple>

#include <pugixml.hpp>

namespace {
// Written anew by every save, or derived from the rest: not a setting.
bool IsSaveRecord(const char* attribute)
{
    for (const char* name : { "Name", "Createdby", "CreatedOn", "Password", "RulesData" })
        if (std::strcmp(attribute, name) == 0)
            return true;
    return false;
}

// Keeps a value on one line: a diff reads one line per setting.
std::string OneLine(const char* value)
{
    std::string out;
    for (const char* c = value; *c; ++c) {
        switch (*c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            out += *c;
        }
    }
    return out;
}

bool Skipped(const char* name, std::initializer_list<const char*> skip)
{
    return std::any_of(skip.begin(), skip.end(), [&](const char* s) { return std::strcmp(s, name) == 0; });
}

// Each attribute of node but those skipped, by name.
void VisitAttributes(const std::string& path, pugi::xml_node node, bool saveRecord,
    std::initializer_list<const char*> skip, const SettingVisitor& visit)
{
    std::vector<pugi::xml_attribute> attributes;
    for (pugi::xml_attribute a : node.attributes())
        if (!(saveRecord && IsSaveRecord(a.name())) && !Skipped(a.name(), skip))
            attributes.push_back(a);
    std::stable_sort(attributes.begin(), attributes.end(),
        [](pugi::xml_attribute x, pugi::xml_attribute y) { return std::strcmp(x.name(), y.name()) < 0; });
    for (pugi::xml_attribute a : attributes)
        visit(path + '@' + a.name(), node, a);
}

std::string Segment(pugi::xml_node node)
{
    std::string segment = node.name();
    if (const pugi::xml_attribute name = node.attribute("Name"))
        segment += '[' + std::string(name.value()) + ']';
    return segment;
}

// An element's text, its attributes and then its elements, sorted by tag
// and name; elements that would have the same path are numbered.
void VisitChildren(const std::string& path, pugi::xml_node node, int depth, const SettingVisitor& visit)
{
    // Loading refuses deeper trees; a second guard for the stack.
    if (depth > VtrXMLDocument::kMaxNestingDepth)
        return;
    std::vector<std::pair<std::string, pugi::xml_node>> children;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element)
            children.emplace_back(Segment(child), child);
    std::stable_sort(
        children.begin(), children.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    size_t same = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        same = i > 0 && children[i - 1].first == children[i].first ? same + 1 : 0;
        const bool repeated = same > 0 || (i + 1 < children.size() && children[i + 1].first == children[i].first);
        const std::string childPath = path + (path.empty() ? "" : ".") + children[i].first
            + (repeated ? '#' + std::to_string(same + 1) : std::string());
        const pugi::xml_node child = children[i].second;
        visit(childPath, child, pugi::xml_attribute());
        VisitAttributes(childPath, child, false, { "Name" }, visit);
        VisitChildren(childPath, child, depth + 1, visit);
    }
}

void AddSettings(std::vector<CanonicalSetting>& out, const std::string& owner, pugi::xml_node node, bool root)
{
    const SettingVisitor add = [&](const std::string& path, pugi::xml_node element, pugi::xml_attribute attribute) {
        if (attribute) {
            out.push_back({ owner, path, OneLine(attribute.value()) });
            return;
        }
        const std::string text = ElementText(element);
        if (!text.empty())
            out.push_back({ owner, path, OneLine(text.c_str()) });
    };
    if (root) {
        VisitAttributes(std::string(), node, true, {}, add);
        return;
    }
    VisitAttributes(std::string(), node, false, { "Name", "RuleCategory" }, add);
    VisitChildren(std::string(), node, 0, add);
}

std::string Folded(const char* text)
{
    return QString::fromUtf8(text).toCaseFolded().toStdString();
}
} // namespace

std::string ElementText(pugi::xml_node element)
{
    std::string text;
    for (pugi::xml_node part : element.children())
        if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
            text += part.value();
    return text;
}

void VisitRuleSettings(pugi::xml_node rule, const SettingVisitor& visit)
{
    VisitAttributes(std::string(), rule, false, { "Name", "RuleCategory" }, visit);
    VisitChildren(std::string(), rule, 0, visit);
}

std::string RuleIdentity(pugi::xml_node rule, const char* elementName)
{
    return Folded(rule.attribute("RuleModule").value()) + '\x1f' + Folded(rule.attribute("RuleCategory").value())
        + '\x1f' + Folded(rule.attribute("Name").value()) + '\x1f' + elementName;
}

std::string RuleIdentityOf(const QString& module, const QString& category, const QString& name)
{
    const auto folded = [](const QString& text) { return text.toCaseFolded().toStdString(); };
    return folded(module) + '\x1f' + folded(category) + '\x1f' + folded(name) + '\x1f' + "Rule";
}

std::string RuleOwner(pugi::xml_node rule)
{
    return std::string(rule.attribute("RuleCategory").value()) + '/' + rule.attribute("Name").value();
}

bool ReadCanonicalRuleFile(const QString& path, CanonicalRuleFile& out, QString& error)
{
    out = {};
    VtrXMLDocument document;
    const std::unique_ptr<VtrXMLNode> top(document.LoadFromFile(path));
    if (!top) {
        error = document.LastError().isEmpty() ? path + QStringLiteral(" cannot be read") : document.LastError();
        return false;
    }
    const pugi::xml_node root = top->Native();
    AddSettings(out.file, "(file)", root, true);
    struct Item
    {
        std::string category, name, owner;
        pugi::xml_node node;
    };
    std::vector<Item> items;
    for (pugi::xml_node child : root.children()) {
        // A derived file's baseline and a standard's locks are no settings.
        if (child.type() != pugi::node_element || IsKeptRootElement(child.name()))
            continue;
        const bool rule = std::strcmp(child.name(), "Rule") == 0;
        const char* name = child.attribute("Name").value();
        const char* category = child.attribute("RuleCategory").value();
        items.push_back({ rule ? Folded(category) : std::string(), rule ? Folded(name) : std::string(),
            rule ? std::string(category) + '/' + name : '(' + std::string(child.name()) + ')', child });
    }
    // Other root elements first, then rules by category and name.
    std::stable_sort(items.begin(), items.end(), [](const Item& x, const Item& y) {
        return std::tie(x.category, x.name, x.owner) < std::tie(y.category, y.name, y.owner);
    });
    for (size_t i = 0; i < items.size(); ++i) {
        CanonicalRule rule;
        rule.owner = items[i].owner;
        const pugi::xml_node node = items[i].node;
        rule.identity = RuleIdentity(node, node.name());
        // A rule the file holds twice keeps both, told apart.
        if (i > 0 && items[i - 1].owner == items[i].owner) {
            rule.owner += " #" + std::to_string(i);
            rule.identity += '\x1f' + std::to_string(i);
        }
        AddSettings(rule.settings, rule.owner, node, false);
        out.rules.push_back(std::move(rule));
    }
    return true;
}

bool AppendCanonicalRuleText(const QString& path, std::string& out, QString& error)
{
    CanonicalRuleFile file;
    if (!ReadCanonicalRuleFile(path, file, error))
        return false;
    auto append = [&](const CanonicalSetting& s) {
        out += s.owner;
        out += ' ';
        out += s.setting;
        out += " = ";
        out += s.value;
        out += '\n';
    };
    for (const CanonicalSetting& s : file.file)
        append(s);
    for (const CanonicalRule& rule : file.rules)
        for (const CanonicalSetting& s : rule.settings)
            append(s);
    return true;
}
