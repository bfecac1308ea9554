// A PDF file's page tree: page numbers to page dictionaries, and attributes inherited from the
// ancestors of a page (Resources, MediaBox, Rotate ...). Nodes are made as the pages under them are
// asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

class PSContext;

class PDFPageTree {
public:
    explicit PDFPageTree(PSContext& ioContext);
    ~PDFPageTree();
    PDFPageTree(const PDFPageTree&) = delete;
    PDFPageTree& operator=(const PDFPageTree&) = delete;

    // Takes the root node (the catalog's Pages, resolved): noerror, or typecheck for a node that is no
    // dictionary, or of Type Pages without Kids.
    PSError open(const PSObject& inPages);
    // The root's Count (pages are numbered from 1); 0 before open.
    int32_t count() const;
    // The page dictionary of a number: true, or false when no page has it.
    bool findPage(int32_t inPage, PSObject& outPage);
    // The key's value from the page or its nearest ancestor that has it: true, or false.
    bool inherited(int32_t inPage, const PSObject& inKey, PSObject& outValue);
    bool inheritedByKey(int32_t inPage, const char* inKey, PSObject& outValue);
    // The same value as stored there, a reference left unresolved.
    bool storedByKey(int32_t inPage, const char* inKey, PSObject& outValue);
    // The dictionaries from the page up to the root (the page first); empty when no page has the number.
    std::vector<PSObject> path(int32_t inPage);
    void free();
    void markRoots(PSContext& ioContext) const;

    // Descent stops this deep, and at a node met before on the way down.
    static constexpr int kMaxDepth = 100;

private:
    struct Node;
    bool stored(int32_t inPage, const PSObject& inKey, PSObject& outValue);
    // A node from its dictionary (Type, else whether it has Kids, tells a page from a node of pages):
    // typecheck for no dictionary, or a node of pages without Kids.
    static PSError makeNode(PSContext& ioContext, const PSObject& inDict, int64_t inFirst, std::unique_ptr<Node>& outNode);
    PSContext& mContext;
    std::unique_ptr<Node> mRoot;
};
