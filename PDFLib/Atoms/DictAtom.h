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

    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;

    Map& GetMap() { return mMap; }
    // Stores the value (the old one is deleted); nothing for a null key or value.
    void Set(const char* inKey, std::unique_ptr<Atom> inValue);
    // The value is stored only under a name key; otherwise both are deleted.
    void Set(std::unique_ptr<Atom> inKey, std::unique_ptr<Atom> inValue);
    Atom* GetValueAt(size_t inIndex) const;
    Atom* Get(const char* inKey) const;
    Atom* Get(const Atom* inKey) const;
    std::unique_ptr<Atom> Take(const char* inKey);  // removes the entry and answers its value
    size_t GetCount() const { return mMap.size(); }
    const char* GetKeyAt(size_t inIndex) const;
    void Remove(const char* inKey);
    void RemoveAt(size_t inIndex);
    void Clear() { mMap.clear(); }

private:
    Map mMap;
};
