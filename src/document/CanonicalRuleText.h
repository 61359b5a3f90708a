#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include <pugixml.hpp>

// A rule file as one line per setting, in an order that depends on nothing
// but the settings: rules by category and name (case ignored), each rule's
// attributes by name, its elements by tag and name. Two files with the same
// settings give the same text whatever order their rules were saved in, and
// a text diff of two versions shows one line per changed setting. What every
// save rewrites (the path, the writer, the time, the password and the
// fingerprint) is left out.
//
//   (file) @Unit = 0
//   Drilling/Flat Bottom Hole @Severity = 3
//   Drilling/Flat Bottom Hole Parameter[Drill point angle].Value = 118

// One setting of a file: "(file)" or a rule's "Category/Name", the
// setting's path within it, and its value (UTF-8).
struct CanonicalSetting
{
    std::string owner;
    std::string setting;
    std::string value;
};

// A rule of the file with its settings in canonical order.
struct CanonicalRule
{
    std::string owner; // "Category/Name", numbered when the file holds it twice
    std::string identity; // module, category and name, case-folded: how two files' rules are paired
    std::vector<CanonicalSetting> settings;
};

struct CanonicalRuleFile
{
    std::vector<CanonicalSetting> file; // the root's settings
    std::vector<CanonicalRule> rules; // and other root elements, as "(Tag)"
};

// Reads the file at path; false with the reason when it cannot be read as XML.
bool ReadCanonicalRuleFile(const QString& path, CanonicalRuleFile& out, QString& error);
// Appends the canonical text of the file at path to out.
bool AppendCanonicalRuleText(const QString& path, std::string& out, QString& error);

// One place of a rule element's settings, by its canonical path: an
// attribute, or (attribute null) an element's text, empty texts included.
using SettingVisitor = std::function<void(const std::string& path, pugi::xml_node element, pugi::xml_attribute attribute)>;
// Every setting place of a rule element in canonical order (the element's
// "Name" and "RuleCategory" are its identity, not settings).
void VisitRuleSettings(pugi::xml_node rule, const SettingVisitor& visit);
// An element's own text (its character data, elements left out).
std::string ElementText(pugi::xml_node element);
// How two files' rules pair: module, category and name, case-folded, and
// the element's name.
std::string RuleIdentity(pugi::xml_node rule, const char* elementName = "Rule");
// The same for a rule object's module, category and name.
std::string RuleIdentityOf(const QString& module, const QString& category, const QString& name);
// "Category/Name", as rules are named to a reader.
std::string RuleOwner(pugi::xml_node rule);
