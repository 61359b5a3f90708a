#pragma once

struct ModuleSet;

// What a document needs from the program that holds it: the loaded module
// libraries, through which its rules are read, written and released, and a
// say in which commands apply while documents are open.
class DocumentHost
{
public:
    // The loaded module libraries.
    virtual const ModuleSet& DocumentModules() const = 0;
    // A document was started or opened for writing: its units can be changed.
    virtual void OnDocumentEditable() = 0;
    // No document is open any more: nothing to configure, no units to change.
    virtual void OnLastDocumentClosed() = 0;

protected:
    ~DocumentHost() = default;
};
