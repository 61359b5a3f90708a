#include "views/RuleFileMerge.h"

#include "document/CanonicalRuleText.h"
#include "views/RuleFileCompare.h"
#include "views/RuleSettingsReport.h"

#include <cstring>
#include <unordered_map>

namespace {
// One setting place of a rule element: an attribute, or an element's text.
struct Place
{
    pugi::xml_node element;
    pugi::xml_attribute attribute;
    std::string elementPath; // where the element stands in the rule
    std::string Value() const { return attribute ? std::string(attribute.value()) : ElementText(element); }
};

// A rule's settings by path, in canonical order, with its elements by path.
struct Flat
{
    std::vector<std::string> order;
    std::unordered_map<std::string, Place> places;
    std::unordered_map<std::string, pugi::xml_node> elements;
};

Flat Flatten(pugi::xml_node rule)
{
    Flat flat;
    flat.elements.emplace(std::string(), rule);
    VisitRuleSettings(rule, [&](const std::string& path, pugi::xml_node element, pugi::xml_attribute attribute) {
        Place place { element, attribute,
            attribute ? path.substr(0, path.size() - 1 - std::strlen(attribute.name())) : path };
        if (!attribute)
            flat.elements.emplace(path, element);
        if (flat.places.emplace(path, place).second)
            flat.order.push_back(path);
    });
    return flat;
}

using Value = std::optional<std::string>;

Value ValueAt(const Flat* flat, const std::string& path)
{
    if (!flat)
        return std::nullopt;
    const auto it = flat->places.find(path);
    return it == flat->places.end() ? Value() : Value(it->second.Value());
}

bool Same(const Value& a, const Value& b)
{
    if (!a || !b)
        return !a && !b;
    return SameSettingValue(*a, *b);
}

// Sets path of target to value (none: removes it). False when target has
// no place for it: an element it lacks, or an element to remove.
bool Apply(Flat& target, const std::string& path, const Place& like, const Value& value)
{
    const auto it = target.places.find(path);
    if (it != target.places.end()) {
        Place& place = it->second;
        if (place.attribute) {
            if (value)
                place.attribute.set_value(value->c_str());
            else
                place.element.remove_attribute(place.attribute);
            return true;
        }
        if (!value)
            return false; // the element itself would have to go
        for (pugi::xml_node part = place.element.first_child(); part;) {
            const pugi::xml_node next = part.next_sibling();
            if (part.type() == pugi::node_pcdata || part.type() == pugi::node_cdata)
                place.element.remove_child(part);
            part = next;
        }
        if (!value->empty())
            place.element.prepend_child(pugi::node_pcdata).set_value(value->c_str());
        return true;
    }
    if (!value)
        return true; // absent already
    if (!like.attribute)
        return false;
    const auto element = target.elements.find(like.elementPath);
    if (element == target.elements.end())
        return false;
    element->second.append_attribute(like.attribute.name()).set_value(value->c_str());
    return true;
}

// Identities of a set of rules, a rule held twice told apart by its count.
std::vector<std::string> Identities(const std::vector<pugi::xml_node>& rules)
{
    std::vector<std::string> ids;
    ids.reserve(rules.size());
    std::unordered_map<std::string, int> seen;
    for (pugi::xml_node rule : rules) {
        std::string id = RuleIdentity(rule);
        if (const int n = seen[id]++)
            id += '\x1f' + std::to_string(n);
        ids.push_back(std::move(id));
    }
    return ids;
}

std::unordered_map<std::string, pugi::xml_node> ById(
    const std::vector<pugi::xml_node>& rules, const std::vector<std::string>& ids)
{
    std::unordered_map<std::string, pugi::xml_node> map;
    map.reserve(rules.size());
    for (size_t i = 0; i < rules.size(); ++i)
        map.emplace(ids[i], rules[i]);
    return map;
}

pugi::xml_node Copy(pugi::xml_node out, pugi::xml_node rule)
{
    pugi::xml_node copy = out.append_copy(rule);
    copy.set_name("Rule");
    return copy;
}

// Every path of the given rules, each once, in the order met.
std::vector<std::string> UnionOfPaths(std::initializer_list<const Flat*> flats)
{
    std::vector<std::string> paths;
    std::unordered_map<std::string, bool> seen;
    for (const Flat* flat : flats)
        if (flat)
            for (const std::string& path : flat->order)
                if (seen.emplace(path, true).second)
                    paths.push_back(path);
    return paths;
}

const Place& PlaceIn(std::initializer_list<const Flat*> flats, const std::string& path)
{
    for (const Flat* flat : flats)
        if (flat) {
            const auto it = flat->places.find(path);
            if (it != flat->places.end())
                return it->second;
        }
    static const Place none;
    return none;
}

// Whether two elements are written alike: names (but the top one's, which
// may be "BaseRule"), attributes in order, texts and children. Cheap, and
// true for most rules of two versions of a file.
bool SameTree(pugi::xml_node a, pugi::xml_node b, bool top = true)
{
    if (a.type() != b.type() || (!top && std::strcmp(a.name(), b.name()) != 0)
        || std::strcmp(a.value(), b.value()) != 0)
        return false;
    pugi::xml_attribute x = a.first_attribute();
    pugi::xml_attribute y = b.first_attribute();
    for (; x && y; x = x.next_attribute(), y = y.next_attribute())
        if (std::strcmp(x.name(), y.name()) != 0 || std::strcmp(x.value(), y.value()) != 0)
            return false;
    if (x || y)
        return false;
    pugi::xml_node c = a.first_child();
    pugi::xml_node d = b.first_child();
    for (; c && d; c = c.next_sibling(), d = d.next_sibling())
        if (!SameTree(c, d, false))
            return false;
    return !c && !d;
}

bool Differs(const Flat& a, const Flat& b)
{
    for (const std::string& path : UnionOfPaths({ &a, &b }))
        if (!IsUnitRecord(path) && !Same(ValueAt(&a, path), ValueAt(&b, path)))
            return true;
    return false;
}

// One rule both sides hold.
void MergeRule(const std::string& owner, pugi::xml_node ancestor, pugi::xml_node theirs, pugi::xml_node ours,
    pugi::xml_node out, RuleMergeResult& result)
{
    // Theirs as it was, or as ours is: ours stands.
    if ((ancestor && SameTree(theirs, ancestor)) || SameTree(ours, theirs)) {
        Copy(out, ours);
        return;
    }
    const Flat a = ancestor ? Flatten(ancestor) : Flat();
    const Flat t = Flatten(theirs);
    const Flat o = Flatten(ours);
    const Flat* pa = ancestor ? &a : nullptr;
    struct Decision
    {
        std::string path;
        Value value;
        bool fromTheirs;
    };
    std::vector<Decision> decisions;
    std::vector<MergeChange> changes;
    std::vector<MergeConflict> conflicts;
    for (const std::string& path : UnionOfPaths({ &o, &t, pa })) {
        if (IsUnitRecord(path))
            continue;
        const Value va = ValueAt(pa, path);
        const Value vt = ValueAt(&t, path);
        const Value vo = ValueAt(&o, path);
        if (Same(vo, vt))
            continue;
        if (Same(vo, va)) {
            decisions.push_back({ path, vt, true });
            changes.push_back({ owner, SettingLabel(path), vo, vt });
        } else if (Same(vt, va)) {
            decisions.push_back({ path, vo, false });
        } else {
            decisions.push_back({ path, vo, false });
            conflicts.push_back({ owner, SettingLabel(path), va, vo, vt, std::string() });
        }
    }
    // Nothing of theirs to take: ours stays as written.
    if (changes.empty()) {
        Copy(out, ours);
        result.conflicts.insert(result.conflicts.end(), conflicts.begin(), conflicts.end());
        return;
    }
    // Theirs' element with ours' values where ours wins; when theirs has no
    // place for one of them, ours' element with theirs' values instead.
    for (bool onTheirs : { true, false }) {
        pugi::xml_node copy = Copy(out, onTheirs ? theirs : ours);
        Flat target = Flatten(copy);
        bool placed = true;
        for (const Decision& d : decisions)
            if (d.fromTheirs != onTheirs && !Apply(target, d.path, PlaceIn({ &o, &t }, d.path), d.value)) {
                placed = false;
                break;
            }
        if (placed) {
            result.changed.insert(result.changed.end(), changes.begin(), changes.end());
            result.conflicts.insert(result.conflicts.end(), conflicts.begin(), conflicts.end());
            return;
        }
        out.remove_child(copy);
    }
    // Neither holds the other's shape: ours stays as it is, each of theirs'
    // changes a conflict.
    Copy(out, ours);
    result.conflicts.insert(result.conflicts.end(), conflicts.begin(), conflicts.end());
    for (const Decision& d : decisions)
        if (d.fromTheirs)
            result.conflicts.push_back(
                { owner, SettingLabel(d.path), ValueAt(pa, d.path), ValueAt(&o, d.path), d.value, std::string() });
}
} // namespace

RuleMergeResult MergeRuleSets(const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& theirs,
    const std::vector<pugi::xml_node>& ours, const std::unordered_set<std::string>& locked, pugi::xml_node out)
{
    RuleMergeResult result;
    const std::vector<std::string> idsA = Identities(ancestor);
    const std::vector<std::string> idsT = Identities(theirs);
    const std::vector<std::string> idsO = Identities(ours);
    const auto inA = ById(ancestor, idsA);
    const auto inT = ById(theirs, idsT);
    const auto inO = ById(ours, idsO);
    const auto find = [](const auto& map, const std::string& id) {
        const auto it = map.find(id);
        return it == map.end() ? pugi::xml_node() : it->second;
    };

    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string& id = idsO[i];
        const pugi::xml_node o = ours[i];
        const pugi::xml_node a = find(inA, id);
        const pugi::xml_node t = find(inT, id);
        const std::string owner = RuleOwner(o);
        if (t && locked.count(id)) {
            // A locked rule follows the standard whatever this file did.
            const Flat fo = Flatten(o);
            const Flat ft = Flatten(t);
            for (const std::string& path : UnionOfPaths({ &fo, &ft }))
                if (!IsUnitRecord(path) && !Same(ValueAt(&fo, path), ValueAt(&ft, path)))
                    result.changed.push_back({ owner, SettingLabel(path), ValueAt(&fo, path), ValueAt(&ft, path) });
            Copy(out, t);
            continue;
        }
        if (t) {
            MergeRule(owner, a, t, o, out, result);
            continue;
        }
        if (!a) {
            Copy(out, o); // added here
            continue;
        }
        // Theirs removed it: it goes, unless ours changed it.
        if (!SameTree(a, o) && Differs(Flatten(a), Flatten(o))) {
            Copy(out, o);
            result.conflicts.push_back({ owner, std::string(), std::nullopt, std::nullopt, std::nullopt,
                "removed by theirs, changed here; kept" });
        } else {
            result.removed.push_back(owner);
        }
    }
    for (size_t i = 0; i < theirs.size(); ++i) {
        const std::string& id = idsT[i];
        if (inO.count(id))
            continue;
        const pugi::xml_node t = theirs[i];
        const pugi::xml_node a = find(inA, id);
        const std::string owner = RuleOwner(t);
        if (!a || locked.count(id)) {
            Copy(out, t);
            result.added.push_back(owner);
        } else if (!SameTree(a, t) && Differs(Flatten(a), Flatten(t))) {
            // Left out here, changed by theirs: it stays out.
            result.conflicts.push_back({ owner, std::string(), std::nullopt, std::nullopt, std::nullopt,
                "left out here, changed by theirs; left out" });
        }
    }
    return result;
}

std::vector<RuleOverride> ListOverrides(
    const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& ours)
{
    std::vector<RuleOverride> settings;
    std::vector<RuleOverride> rules;
    const std::vector<std::string> idsA = Identities(ancestor);
    const std::vector<std::string> idsO = Identities(ours);
    const auto inA = ById(ancestor, idsA);
    const auto inO = ById(ours, idsO);
    for (size_t i = 0; i < ours.size(); ++i) {
        const std::string owner = RuleOwner(ours[i]);
        const auto a = inA.find(idsO[i]);
        if (a == inA.end()) {
            rules.push_back({ owner, std::string(), std::string("held"), std::nullopt, ours[i] });
            continue;
        }
        if (SameTree(a->second, ours[i]))
            continue;
        const Flat fa = Flatten(a->second);
        const Flat fo = Flatten(ours[i]);
        for (const std::string& path : UnionOfPaths({ &fo, &fa })) {
            const Value here = ValueAt(&fo, path);
            const Value base = ValueAt(&fa, path);
            if (!IsUnitRecord(path) && !Same(here, base))
                settings.push_back({ owner, SettingLabel(path), here, base, ours[i] });
        }
    }
    for (size_t i = 0; i < ancestor.size(); ++i)
        if (!inO.count(idsA[i]))
            rules.push_back({ RuleOwner(ancestor[i]), std::string(), std::nullopt, std::string("held"), ancestor[i] });
    settings.insert(settings.end(), rules.begin(), rules.end());
    return settings;
}

std::unordered_set<std::string> OverridingRules(
    const std::vector<pugi::xml_node>& ancestor, const std::vector<pugi::xml_node>& ours)
{
    std::unordered_set<std::string> overriding;
    const std::vector<std::string> idsA = Identities(ancestor);
    const std::vector<std::string> idsO = Identities(ours);
    const auto inA = ById(ancestor, idsA);
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto a = inA.find(idsO[i]);
        if (a == inA.end() || (!SameTree(a->second, ours[i]) && Differs(Flatten(a->second), Flatten(ours[i]))))
            overriding.insert(idsO[i]);
    }
    return overriding;
}

bool SameElement(pugi::xml_node a, pugi::xml_node b)
{
    return SameTree(a, b);
}
