// One numbered object of a PDF document (or the trailer, number -1) with its value. Objects find each
// other only by number through the table that owns them (ObjectTable); every class tells another's kind
// by its four-character type tag. Looks-ups of missing or mistyped entries answer null or 0; failed
// conditions are reported as assertions and work goes on. One thread at a time.
#pragma once

#include "PDFLib/Atoms/Atom.h"
#include "PDFLib/PDFBase.h"

#include <cstdint>
#include <memory>

class PDFEncoder;
class PDFRect;
class ObjectTable;
class PDFStream;

// Reference chains are followed this far; a page-tree walk descends this many levels.
constexpr int32_t kMaxRefDepth = 20;

class PDFObj {
public:
    PDFObj(int32_t inID, int32_t inGeneration, std::unique_ptr<Atom> inAtom, uint32_t inTag, ObjectTable* inSoup);
    virtual ~PDFObj();
    PDFObj(const PDFObj&) = delete;
    PDFObj& operator=(const PDFObj&) = delete;

    int32_t GetID() const { return mID; }
    uint32_t GetTypeTag() const { return mTag; }
    int32_t GetVersion() const { return mVersion; }
    int64_t GetOffset() const { return mOffset; }
    int32_t GetGeneration() const { return mGeneration; }
    bool GetCanDelete() const { return mCanDelete; }
    bool GetActive() const { return mActive; }
    bool GetMarked() const { return mMarked; }
    int32_t GetNextFree() const { return mNextFree; }
    Atom* GetAtom() const { return mAtom.get(); }
    ObjectTable* GetSoup() const { return mSoup; }
    std::string Describe() const;  // "Item 5 Type 'page'"
    void SetTypeTag(uint32_t inTag) { mTag = inTag; }
    void SetVersion(int32_t inVersion) { mVersion = inVersion; }
    void SetMarked(bool inMarked) { mMarked = inMarked; }
    void SetNextFree(int32_t inNext) { mNextFree = inNext; }
    void SetID(int32_t inID) { mID = inID; }
    void SetGeneration(int32_t inGeneration) { mGeneration = inGeneration; }
    void SetSoup(ObjectTable* inSoup) { mSoup = inSoup; }
    void SetCanDelete(bool inCanDelete) { mCanDelete = inCanDelete; }
    // Replaces the value (the object takes it) and answers the old one, which the caller owns.
    std::unique_ptr<Atom> ReplaceAtom(std::unique_ptr<Atom> inAtom);
    std::unique_ptr<Atom> TakeAtom() { return std::move(mAtom); }

    // Notes the position, and writes the object when live (with an encoder, encrypted for it).
    int32_t WriteObject(PDFStream& inStream, PDFEncoder* inEncoder);
    // The 20-byte cross-reference line.
    virtual void WriteXRefEntry(PDFStream& inStream);
    // "n g obj", the value, "endobj".
    virtual int32_t Write(PDFStream& inStream, PDFEncoder* inEncoder);
    // Makes a live object free; answers its new generation, 0 when it was free already.
    int32_t Free();
    virtual int32_t Delete();

    // The query language: a path of /Key, [index] and :word elements from a start atom; the result goes
    // to the sink as PDF text or as wide text (WriteWideText).
    void GetPathProperty(Atom* inStart, const char* inPath, PDFStream& outSink);
    virtual void GetProperty(const char* inName, PDFStream& outSink);
    // The change language: the last /Key or [index] of the path receives the value, converted by the
    // suffix (:text :name :num :ref :id :rect :bool :del; none: PDF syntax).
    void SetPathProperty(Atom* inStart, const char* inPath, const char16_t* inValue);
    virtual void SetProperty(const char* inName, const char16_t* inValue);

    virtual void Finalize() {}
    // Removes references to objects that are not live from the atom; answers how many.
    int32_t RemoveDeadRefs(Atom* inAtom, int32_t inDepth = 0);
    virtual void DropDeadRefs() { RemoveDeadRefs(mAtom.get()); }
    bool IsLiveID(int32_t inID) const;
    bool IsLiveRef(const Atom* inRef) const;
    // The object of the proper class that replaces a lazily read one; null for every other object.
    virtual PDFObj* Resolve() { return nullptr; }
    void MarkID(int32_t inID);
    void MarkAtom(Atom* inAtom, int32_t inDepth = 0);
    virtual bool Mark();

    Atom* GetValue(const char* inKey) const;
    void RemoveValue(const char* inKey);
    const char* GetName(const char* inKey) const;
    const char16_t* GetText(const char* inKey) const;
    int32_t GetRefID(const char* inKey) const;
    int32_t GetInt(const char* inKey) const;
    PDFRect& GetRect(const char* inKey, PDFRect& outRect) const;
    void SetValue(const char* inKey, std::unique_ptr<Atom> inAtom);
    void SetName(const char* inKey, const char* inName);
    void SetText(const char* inKey, const char16_t* inText);
    void SetRef(const char* inKey, int32_t inID);
    void SetRefTo(const char* inKey, const PDFObj* inObj);
    void SetInt(const char* inKey, int32_t inValue);
    void SetRect(const char* inKey, const PDFRect& inRect);
    Atom* ResolveAtom(Atom* inAtom, int32_t inDepth) const;
    PDFObj* ResolveObject(Atom* inAtom, int32_t inDepth) const;
    static bool AtomGetRect(const Atom* inAtom, PDFRect& outRect);
    void AdoptState(const PDFObj& inOther);
    virtual bool IsStreamObject() const { return false; }
    virtual bool SameContent(PDFObj*) { return false; }

    // Visits the page tree below the node after the children of each node; the callback may stop the
    // walk. Nodes without Parent learn their parent as JQXParent. A walk never goes deeper than 20 levels
    // or visits more nodes than the document could hold (VisitBudget); either sets the stop flag.
    using PageTreeVisitor = void (*)(PDFObj* inNode, void* inContext, bool inLeaf, int32_t* ioStop);
    int32_t StartPageTreeWalk(PageTreeVisitor inVisitor, void* inContext, Atom* inNode);
    void Dump();
    // How many nodes a walk or search of a tree may visit: four per object of the soup and 10000 more,
    // enough for any tree of distinct objects and an end for trees that name the same kids again.
    int32_t VisitBudget() const;

protected:
    void WalkPageTree(PageTreeVisitor inVisitor, void* inContext, Atom* inNode, PDFObj* inParent, int32_t& ioDepth,
                      int32_t& ioVisits, int32_t& ioStop);
    class DictAtom* GetDict() const;

    int32_t mID;
    uint32_t mTag;
    int32_t mVersion = 1;
    int64_t mOffset = 0;
    int32_t mGeneration;
    bool mCanDelete = true;
    bool mActive = true;
    bool mMarked = false;
    int32_t mNextFree = 0;
    std::unique_ptr<Atom> mAtom;
    ObjectTable* mSoup;
};

// One element of a path: its first character and up to 250 more, up to the next '/', ':', '[' or a
// ']' that is consumed. Answers the rest of the path.
const char* ParsePDFPath(const char* inPath, char* outElement);
