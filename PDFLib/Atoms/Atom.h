// The values of a PDF document in memory. Every value (number, string, name, array, dictionary, stream,
// boolean, null and indirect reference) is an atom; containers own their members, and every call that
// hands an atom over takes or answers a std::unique_ptr. Atoms are read by AtomReader and write themselves
// back as PDF text; they know nothing of the document's objects or its encryption. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class PDFStream;

// Encrypts the bytes of strings and streams as they are written: the document's security handler, keyed
// for the object being written.
class AtomCipher {
public:
    virtual void Encrypt(uint8_t* ioData, size_t inLength) = 0;

protected:
    ~AtomCipher() = default;
};

class Atom;

// Answers the value of indirect object inID, for a stream whose Length is given by reference; null when
// there is none. The document's object table is one.
class RefResolver {
public:
    virtual Atom* ResolveRef(int32_t inID) = 0;

protected:
    ~RefResolver() = default;
};

enum AtomType : int32_t {
    kBoolAtom = 0,
    kNumAtom = 1,
    kStringAtom = 2,
    kNameAtom = 3,
    kArrayAtom = 4,
    kDictAtom = 5,
    kStreamAtom = 6,
    kNullAtom = 7,
    kRefAtom = 8,
};

class Atom {
public:
    explicit Atom(AtomType inType) : mType(inType) {}
    virtual ~Atom() = default;
    Atom(const Atom&) = delete;
    Atom& operator=(const Atom&) = delete;

    AtomType GetType() const { return mType; }
    // Writes the value as PDF text; with a cipher, string and stream bytes are written encrypted (the atom
    // keeps its plain bytes).
    virtual void Write(PDFStream& inStream, AtomCipher* inCipher) = 0;
    // A deep copy of the same class.
    virtual std::unique_ptr<Atom> Clone() const = 0;
    // The PDF text of the value, kept in outText; answers its characters.
    const char* GetText(std::string& outText);

    static bool IsArray(const Atom* inAtom) { return inAtom && inAtom->mType == kArrayAtom; }
    static bool IsDict(const Atom* inAtom) { return inAtom && inAtom->mType == kDictAtom; }
    static bool IsString(const Atom* inAtom) { return inAtom && inAtom->mType == kStringAtom; }
    static bool IsRef(const Atom* inAtom) { return inAtom && inAtom->mType == kRefAtom; }

private:
    AtomType mType;
};

inline bool IsName(const Atom* inAtom) { return inAtom && inAtom->GetType() == kNameAtom; }
inline bool IsNumber(const Atom* inAtom) { return inAtom && inAtom->GetType() == kNumAtom; }
inline bool IsStream(const Atom* inAtom) { return inAtom && inAtom->GetType() == kStreamAtom; }

// A deep copy of the same class; null for a null atom.
std::unique_ptr<Atom> CopyAtom(const Atom* inAtom);

class BoolAtom : public Atom {
public:
    explicit BoolAtom(bool inValue) : Atom(kBoolAtom), mValue(inValue) {}
    explicit BoolAtom(const BoolAtom& inOther) : Atom(kBoolAtom), mValue(inOther.mValue) {}
    explicit BoolAtom(PDFStream& inStream) : Atom(kBoolAtom) { Read(inStream); }
    void Read(PDFStream& inStream);
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;
    void SetValue(bool inValue) { mValue = inValue; }
    bool GetValue() const { return mValue; }

private:
    bool mValue = false;
};

// A number kept both as an integer and as a real; setting one sets the other (reals round halves away
// from zero, clamped to 32 bits).
class NumAtom : public Atom {
public:
    explicit NumAtom(double inValue) : Atom(kNumAtom) { SetReal(inValue); }
    explicit NumAtom(int32_t inValue) : Atom(kNumAtom) { SetInt(inValue); }
    explicit NumAtom(const NumAtom& inOther);
    explicit NumAtom(PDFStream& inStream) : Atom(kNumAtom) { Read(inStream); }
    void Read(PDFStream& inStream);
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;
    void SetFromWide(const char16_t* inText);
    // A text with "." is a real, any other an integer; a text that does not parse gives 0.
    void SetFromText(const char* inText);
    void SetReal(double inValue);
    void SetInt(int32_t inValue);
    double GetReal() const { return mReal; }
    int32_t GetInt() const { return mInt; }
    bool IsInteger() const { return mIsInteger; }

private:
    bool mIsInteger = true;
    int32_t mInt = 0;
    double mReal = 0;
};

// A name, without its slash and with #XX escapes resolved.
class NameAtom : public Atom {
public:
    explicit NameAtom(const char* inName) : Atom(kNameAtom), mName(inName ? inName : "") {}
    explicit NameAtom(const NameAtom& inOther) : Atom(kNameAtom), mName(inOther.mName) {}
    explicit NameAtom(PDFStream& inStream) : Atom(kNameAtom) { Read(inStream); }
    void Read(PDFStream& inStream);
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;
    void SetWide(const char16_t* inText);  // as UTF-8, at most 255 bytes
    void SetName(const char* inName) { mName = inName ? inName : ""; }
    const char* GetName() const { return mName.c_str(); }

private:
    std::string mName;
};

class NullAtom : public Atom {
public:
    NullAtom() : Atom(kNullAtom) {}
    explicit NullAtom(const NullAtom&) : Atom(kNullAtom) {}
    explicit NullAtom(PDFStream& inStream) : Atom(kNullAtom) { Read(inStream); }
    void Read(PDFStream& inStream);
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;
};

// An indirect reference "n g R"; valid only when one was read or set.
class RefAtom : public Atom {
public:
    RefAtom(int32_t inID, int32_t inGeneration) : Atom(kRefAtom), mValid(true), mID(inID), mGeneration(inGeneration) {}
    explicit RefAtom(const RefAtom& inOther);
    explicit RefAtom(PDFStream& inStream) : Atom(kRefAtom) { Read(inStream); }
    void Read(PDFStream& inStream);
    void Write(PDFStream& inStream, AtomCipher* inCipher) override;
    std::unique_ptr<Atom> Clone() const override;
    void SetValid(bool inValid) { mValid = inValid; }
    bool IsValid() const { return mValid; }
    void SetID(int32_t inID) { mID = inID; mValid = true; }
    int32_t GetID() const { return mID; }
    void SetGeneration(int32_t inGeneration) { mGeneration = inGeneration; mValid = true; }
    int32_t GetGeneration() const { return mGeneration; }

private:
    bool mValid = false;
    int32_t mID = 0;
    int32_t mGeneration = 0;
};

// "#XX" escapes for bytes outside 33..126, '#' and the delimiters; stops with fewer than 10 bytes of room.
size_t EncodeName(const char* inName, char* outText, size_t inRoom);
