#include "document/RuleBaseline.h"

#include "document/CanonicalRuleText.h"

#include <cstring>
#include <unordered_map>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

bool Parse(const std::string& markup, pugi::xml_document& document)
{
    return static_cast<bool>(
        document.load_buffer(markup.data(), markup.size(), pugi::parse_default, pugi::encoding_utf8));
}

// The element as a save writes a kept element: one level in, no line break
// at the end.
std::string Printed(pugi::xml_node element)
{
    struct Writer : pugi::xml_writer
    {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    element.print(writer, "\t", pugi::format_indent, pugi::encoding_utf8, 1);
    while (!writer.out.empty() && writer.out.back() == '\n')
        writer.out.pop_back();
    return std::move(writer.out);
}

int32_t Code(pugi::xml_attribute attribute, int32_t fallback)
{
    return attribute ? attribute.as_int(fallback) : fallback;
}

QString RelativeTo(const QString& basePath, const QString& file)
{
    return QDir(QFileInfo(file).absolutePath()).relativeFilePath(QFileInfo(basePath).absoluteFilePath());
}
} // namespace

std::optional<size_t> FindKeptElement(const std::vector<std::string>& kept, const char* name)
{
    const std::string open = std::string("<") + name;
    for (size_t i = 0; i < kept.size(); ++i) {
        const size_t at = kept[i].find_first_not_of("\t\n\r ");
        if (at == std::string::npos || kept[i].compare(at, open.size(), open) != 0)
            continue;
        const char after = at + open.size() < kept[i].size() ? kept[i][at + open.size()] : '\0';
        if (after == ' ' || after == '>' || after == '/' || after == '\t' || after == '\n')
            return i;
    }
    return std::nullopt;
}

bool ReadBaselineElement(pugi::xml_node record, Baseline& out, QString& error)
{
    if (!record || !record.attribute("Path") || QString::fromUtf8(record.attribute("Path").value()).isEmpty()) {
        error = QStringLiteral("its baseline record names no standard");
        return false;
    }
    out.path = QString::fromUtf8(record.attribute("Path").value());
    out.digest = QString::fromUtf8(record.attribute("Digest").value());
    out.units.LinearUnit = Code(record.attribute("Unit"), 0);
    out.units.AngularUnit = Code(record.attribute("AngularUnit"), 0);
    out.rules.clear();
    out.locked.clear();
    for (pugi::xml_node child : record.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), BaselineNames::kBaseRule) == 0)
            out.rules.push_back(child);
        else if (std::strcmp(child.name(), BaselineNames::kLockedRule) == 0)
            out.locked.insert(RuleIdentity(child));
    }
    return true;
}

bool ReadBaseline(const std::vector<std::string>& kept, std::optional<Baseline>& out, QString& error)
{
    out.reset();
    const std::optional<size_t> at = FindKeptElement(kept, BaselineNames::kBaseline);
    if (!at)
        return true;
    Baseline baseline;
    baseline.document = std::make_shared<pugi::xml_document>();
    const pugi::xml_node record
        = Parse(kept[*at], *baseline.document) ? baseline.document->child(BaselineNames::kBaseline) : pugi::xml_node();
    if (!ReadBaselineElement(record, baseline, error))
        return false;
    out = std::move(baseline);
    return true;
}

std::string BaselineMarkup(const QString& basePath, const QString& derivedFile, const QString& digest,
    const RuleUnits& units, const std::vector<pugi::xml_node>& rules, const std::vector<pugi::xml_node>& locked)
{
    pugi::xml_document document;
    return Printed(AppendBaseline(document, basePath, derivedFile, digest, units, rules, locked));
}

pugi::xml_node AppendBaseline(pugi::xml_node parent, const QString& basePath, const QString& derivedFile,
    const QString& digest, const RuleUnits& units, const std::vector<pugi::xml_node>& rules,
    const std::vector<pugi::xml_node>& locked)
{
    pugi::xml_node record = parent.append_child(BaselineNames::kBaseline);
    record.append_attribute("Path") = Utf8(RelativeTo(basePath, derivedFile)).c_str();
    record.append_attribute("Digest") = Utf8(digest).c_str();
    record.append_attribute("Unit") = units.LinearUnit;
    record.append_attribute("AngularUnit") = units.AngularUnit;
    for (pugi::xml_node rule : rules)
        record.append_copy(rule).set_name(BaselineNames::kBaseRule);
    for (pugi::xml_node lock : locked) {
        pugi::xml_node copy = record.append_child(BaselineNames::kLockedRule);
        for (const char* name : { "Name", "RuleCategory", "RuleModule" })
            copy.append_attribute(name) = lock.attribute(name).value();
    }
    return record;
}

QString ResolvedBasePath(const QString& recorded, const QString& derivedFile)
{
    if (QDir::isAbsolutePath(recorded))
        return QDir::cleanPath(recorded);
    return QDir::cleanPath(QFileInfo(derivedFile).absoluteDir().filePath(recorded));
}

std::vector<std::string> KeptElementsMoved(
    const std::vector<std::string>& kept, const QString& fromFile, const QString& toFile)
{
    const std::optional<size_t> at = FindKeptElement(kept, BaselineNames::kBaseline);
    if (!at || QFileInfo(fromFile).absolutePath() == QFileInfo(toFile).absolutePath())
        return kept;
    pugi::xml_document document;
    pugi::xml_node record = Parse(kept[*at], document) ? document.child(BaselineNames::kBaseline) : pugi::xml_node();
    pugi::xml_attribute path = record.attribute("Path");
    if (!path || QDir::isAbsolutePath(QString::fromUtf8(path.value())))
        return kept;
    const QString base = ResolvedBasePath(QString::fromUtf8(path.value()), fromFile);
    path.set_value(Utf8(RelativeTo(base, toFile)).c_str());
    std::vector<std::string> moved = kept;
    moved[*at] = Printed(record);
    return moved;
}

QString FileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return QString::fromLatin1(hash.result().toHex());
}

std::vector<pugi::xml_node> LockedRuleElements(
    const std::vector<std::string>& kept, std::shared_ptr<pugi::xml_document>& holder)
{
    std::vector<pugi::xml_node> locked;
    const std::optional<size_t> at = FindKeptElement(kept, BaselineNames::kLockedRules);
    if (!at)
        return locked;
    holder = std::make_shared<pugi::xml_document>();
    if (!Parse(kept[*at], *holder))
        return locked;
    for (pugi::xml_node child : holder->child(BaselineNames::kLockedRules).children(BaselineNames::kLockedRule))
        locked.push_back(child);
    return locked;
}

size_t SetRulesLocked(std::vector<std::string>& kept, const std::vector<LockedRuleName>& rules, bool locked)
{
    pugi::xml_document document;
    const std::optional<size_t> at = FindKeptElement(kept, BaselineNames::kLockedRules);
    pugi::xml_node list = at && Parse(kept[*at], document) ? document.child(BaselineNames::kLockedRules)
                                                           : document.append_child(BaselineNames::kLockedRules);
    // The list is read once into an index, whatever the number of rules.
    std::unordered_map<std::string, pugi::xml_node> present;
    for (pugi::xml_node child : list.children(BaselineNames::kLockedRule))
        present.emplace(RuleIdentity(child), child);
    size_t changed = 0;
    for (const LockedRuleName& rule : rules) {
        pugi::xml_document wantedHolder;
        pugi::xml_node wanted = wantedHolder.append_child(BaselineNames::kLockedRule);
        wanted.append_attribute("Name") = Utf8(rule.name).c_str();
        wanted.append_attribute("RuleCategory") = Utf8(rule.category).c_str();
        wanted.append_attribute("RuleModule") = Utf8(rule.module).c_str();
        const std::string identity = RuleIdentity(wanted);
        const auto found = present.find(identity);
        if ((found != present.end()) == locked)
            continue;
        if (locked) {
            present.emplace(identity, list.append_copy(wanted));
        } else {
            list.remove_child(found->second);
            present.erase(found);
        }
        ++changed;
    }
    if (changed == 0)
        return 0;
    // A standard without locks keeps no record of them.
    if (!list.child(BaselineNames::kLockedRule)) {
        if (at)
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*at));
        return changed;
    }
    if (at)
        kept[*at] = Printed(list);
    else
        kept.push_back(Printed(list));
    return changed;
}

bool SetRuleLocked(
    std::vector<std::string>& kept, const QString& module, const QString& category, const QString& name, bool locked)
{
    return SetRulesLocked(kept, { LockedRuleName { module, category, name } }, locked) > 0;
}
