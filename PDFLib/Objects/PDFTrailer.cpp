/*
 * Maintains the trailer's Root, ID and Encrypt entries, repairing those it needs when they are
 * missing or have the wrong type. Root access goes through GetRootRef, which guarantees a
 * dictionary with a reference in it. SetEncryption obtains the file identifier first, because
 * WriteEncryption hands it to the encoder before anything is computed.
 */
#include "PDFLib/Objects/PDFTrailer.h"

#include "PDFLib/Atoms/ArrayAtom.h"
#include "PDFLib/Atoms/DictAtom.h"
#include "PDFLib/Atoms/StringAtom.h"
#include "PDFLib/Objects/PDFGeneric.h"
#include "PDFLib/PDFEncoder.h"
#include "PDFLib/Objects/ObjectTable.h"
#include "Utilities/Errors/Assertions.h"

#include <random>

PDFTrailer::PDFTrailer(std::unique_ptr<Atom> inAtom, ObjectTable* inSoup) : PDFObj(-1, 0, std::move(inAtom), PDFTag("trlr"), inSoup) {
    mCanDelete = false;
    if (!mAtom) {
        auto theDict = std::make_unique<DictAtom>();
        // Object number 0 stands for no catalog yet; GetRootID returns it until SetRootID is
        // called.
        theDict->Set("Root", std::make_unique<RefAtom>(0, 0));
        mAtom = std::move(theDict);
    }
    MV_ASSERT(Atom::IsDict(mAtom.get()));
}

// The result points into the dictionary, which owns it, so SetRootID can change the stored
// reference in place. A value that is not a dictionary is replaced by an empty one, and a Root
// that is not a reference by 0 0.
RefAtom* PDFTrailer::GetRootRef() {
    if (!Atom::IsDict(mAtom.get()))
        mAtom = std::make_unique<DictAtom>();
    Atom* theRoot = GetValue("Root");
    if (Atom::IsRef(theRoot))
        return static_cast<RefAtom*>(theRoot);
    auto theRef = std::make_unique<RefAtom>(0, 0);
    RefAtom* theStored = theRef.get();
    SetValue("Root", std::move(theRef));
    return theStored;
}

int32_t PDFTrailer::GetRootID() { return GetRootRef()->GetID(); }

void PDFTrailer::SetRootID(int32_t inID) { GetRootRef()->SetID(inID); }

Atom* PDFTrailer::GetDictionary() {
    // Called for its effect: afterwards mAtom is a dictionary with a Root reference.
    GetRootRef();
    return mAtom.get();
}

void PDFTrailer::SetEncryption(PDFEncoder* inEncoder) {
    // The identifier is made even when encryption is being removed.
    StringAtom* theID = EnsureID();
    if (inEncoder)
        WriteEncryption(theID, inEncoder);
    else
        RemoveValue("Encrypt");
}

StringAtom* PDFTrailer::EnsureID() {
    Atom* theID = GetValue("ID");
    if (Atom::IsArray(theID)) {
        auto* theArray = static_cast<ArrayAtom*>(theID);
        if (theArray->GetCount() == 2 && Atom::IsString(theArray->GetAt(0)) && Atom::IsString(theArray->GetAt(1)))
            return static_cast<StringAtom*>(theArray->GetAt(0));
    }
    // File identifiers need only differ between files, not resist guessing.
    static thread_local std::minstd_rand tGenerator{std::random_device{}()};
    auto theArray = std::make_unique<ArrayAtom>();
    for (int i = 0; i < 2; ++i) {
        uint8_t theBytes[16];
        for (uint8_t& b : theBytes)
            b = static_cast<uint8_t>(tGenerator());
        theArray->Append(std::make_unique<StringAtom>(theBytes, sizeof theBytes));
    }
    // The array keeps owning the string after the move below, so the pointer taken here can be
    // returned.
    auto* theFirst = static_cast<StringAtom*>(theArray->GetAt(0));
    SetValue("ID", std::move(theArray));
    return theFirst;
}

void PDFTrailer::WriteEncryption(StringAtom* inID, PDFEncoder* inEncoder) {
    if (!inID || !inEncoder) {
        ReportAssertion(__FILE_NAME__, __LINE__, "(inID) && (inEnc)");
        return;
    }
    PDFObj* theEncrypt = ResolveObject(GetValue("Encrypt"), kMaxRefDepth);
    // The order matters: the encoder gets the identifier before Setup, and U and O are fetched
    // after MakeValues.
    inEncoder->SetID(inID->GetBytes(), inID->GetLength());
    inEncoder->Setup();
    // An existing encryption dictionary is filled again under its old number; otherwise a new
    // object is added and Encrypt refers to it.
    if (!theEncrypt || !Atom::IsDict(theEncrypt->GetAtom())) {
        theEncrypt = new PDFGeneric(mSoup->NextFreeID(), 0, std::make_unique<DictAtom>(), PDFTag("encr"), mSoup);
        mSoup->Add(theEncrypt);
        SetRefTo("Encrypt", theEncrypt);
    }
    theEncrypt->SetName("Filter", "Standard");
    theEncrypt->SetInt("V", inEncoder->GetV());
    theEncrypt->SetInt("Length", inEncoder->GetLength());
    theEncrypt->SetInt("R", inEncoder->GetR());
    theEncrypt->SetInt("P", inEncoder->GetP());
    inEncoder->MakeValues();
    // GetU and GetO must each supply at least 32 bytes.
    theEncrypt->SetValue("U", std::make_unique<StringAtom>(inEncoder->GetU(), 32));
    theEncrypt->SetValue("O", std::make_unique<StringAtom>(inEncoder->GetO(), 32));
    inEncoder->SetEncryptObject(theEncrypt->GetID());
}
