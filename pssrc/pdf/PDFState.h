// The state of the open PDF document as the interpreter sees it: its cross-reference table and
// source, its security handler, the object being loaded and the stack of resource dictionaries of
// the forms, patterns and glyph procedures being run. Indirect references resolve through it.
#pragma once

#include <cstdint>
#include <vector>

#include "pssrc/core/IndirectRef.h"
#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"

class CPSStream;
class PDFPageTree;
class PDFSecurityHandler;
class PSContext;
class QPSMatrix;
class XRefTable;

class PDFState final : public PDFLink {
public:
    // Installs itself as the context's PDF state (PSContext::pdfLink) until destroyed.
    PDFState(PSContext& ioContext, XRefTable& ioXRef, CPSStream& inSource);
    ~PDFState();
    PDFState(const PDFState&) = delete;
    PDFState& operator=(const PDFState&) = delete;

    // The state of the document open in the context, or null when none is.
    static PDFState* current(PSContext& ioContext);

    PSContext& context() { return mContext; }
    XRefTable& xref() { return mXRef; }
    CPSStream& source() { return mSource; }

    // Resource scopes of forms, patterns and Type 3 glyph procedures, innermost last. push answers 1;
    // pop answers 0 on an empty stack, else 1.
    int pushResources(const PSObject& inResources);
    int popResources();
    // The document's page tree (marked for reclaim through the state while set: set it once it is open)
    // and the page whose Resources, then its ancestors', answer after the stack (0: none).
    void setPage(PDFPageTree* inTree, int32_t inPage);
    // The innermost resource dictionary whose category (Font, XObject ...) holds the name, then the
    // page's and its ancestors': noerror with the value (not resolved), or undefined.
    PSError lookupResource(const PSObject& inCategory, const PSObject& inName, PSObject& outValue) override;
    PSError lookupResource(const char* inCategory, const PSObject& inName, PSObject& outValue);

    PSError resolveReference(PSObject& ioObject) override;
    // Resolves a reference for one use: an object the document holds already is handed out as it is
    // (outFresh false); any other is read without being kept (outFresh true), so that the caller holds
    // it alone and may close a stream read so once done with it.
    PSError resolveForOneUse(PSObject& ioObject, bool& outFresh);
    void noteUnwound() override { unwound = true; }
    void markRoots(PSContext& ioContext) const override;

    // Owned by the document; the stream and string operators decrypt with it when set.
    PDFSecurityHandler* security = nullptr;
    // The entry whose object is being read (obj checks its numbers, stream keys its decryption).
    XRefEntry* loading = nullptr;
    // Set when execution was unwound while the document is open; cleared by _clrerror.
    bool unwound = false;
    // The content streams of the forms being drawn, innermost last (a form that draws itself is
    // passed over), and how deep forms run inside forms.
    std::vector<const void*> formsRunning;
    int formNesting = 0;
    // The images of the page being drawn that were skipped, their data's filters not made.
    int imagesSkipped = 0;
    // The space of the patterns a running form names (set by PatternSpaceScope); null: the page's.
    const QPSMatrix* patternSpace = nullptr;

private:
    // The cross-reference entry of a reference, or null when the table has none.
    XRefEntry* entryOf(const PSObject& inReference);

    PSContext& mContext;
    XRefTable& mXRef;
    CPSStream& mSource;
    PDFLink* mPrevious;
    std::vector<PSObject> mResources;
    PDFPageTree* mPageTree = nullptr;
    int32_t mPage = 0;
};

// Replaces an indirect reference by the object it designates (through the current PDF state); any
// other object is left as it is. undefined when the object is missing or no document is open.
PSError resolvePDF(PSContext& ioContext, PSObject& ioObject);

// A reference to object inNumber, generation inGeneration: resolved when the current table knows the
// pair, else unresolved (its lookup is repeated when it is resolved).
PSObject makeIndirectRef(PSContext& ioContext, int32_t inNumber, int32_t inGeneration);

// A PDF stream is a file object whose dictionary comes with it. For such a file: 2, its dictionary and
// the file; for a dictionary: 1, the dictionary and a null stream; otherwise 0 and two nulls.
int getStreamDict(const PSObject& inObject, PSObject& outDict, PSObject& outStream);
