// A PDF dictionary: keys in byte order (a shorter key before the longer keys it begins), owned values.
#pragma once

#include "PDFLib/Atoms/Atom.h"

#include <map>
#include <memory>
#include <string>

class DictAtom : public Atom {
public:
    using Map = std::map<std::string, std::unique_ptr<Atom>>;

    DictAtom() : Atom(kDictAtom) {}
    explicit DictAtom(const DictAtom& inOther);
    explicit DictAtom(PDFStream& inStream) : Atom(kDictAtom) { Read(inStream); }

    void Read(PDFStream& inStream) override;
    void Write(PDFStream& inStream, PDFEncoder* inEncoder) override;

    Map& GetMap() { return mMap; }
    // Stores the value (the old one is deleted); nothing for a null key or value.
    void Set(const char* inKey, Atom* inValue);
    // Takes and deletes the key atom; the value is stored only under a name key.
    void Set(Atom* inKey, Atom* inValue);
    Atom* GetValueAt(size_t inIndex) const;
    Atom* Get(const char* inKey) const;
    Atom* Get(const Atom* inKey) const;
    Atom* Take(const char* inKey);  // removes the entry; the caller owns the value
    size_t GetCount() const { return mMap.size(); }
    const char* GetKeyAt(size_t inIndex) const;
    void Remove(const char* inKey);
    void RemoveAt(size_t inIndex);
    void Clear() { mMap.clear(); }

private:
    Map mMap;
};
