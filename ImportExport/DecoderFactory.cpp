/*
 * Turns a path or a block of bytes into a decoder that has already opened and loaded its picture.
 * The public functions pack their arguments into a Source; the full choice runs ApplyRules first
 * and WalkModuleList after it, both reaching Create through TryCandidate. An Attempt has three
 * outcomes: a decoder, a refusal that stops the search, or neither, which lets the next candidate
 * try. Functions that name one module call Create directly, so its words go straight to the
 * caller's list.
 */
#include "ImportExport/DecoderFactory.h"

#include "ImportExport/ImageDecoder.h"
#include "ImportExport/registry/DecoderModules.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Params/ValueText.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

namespace {

using enum DecoderType;

// Where a rule's candidates come from.
enum class RuleKind {
    kListed,  // candidates tried in module-list order; absent or disabled ones skipped
    kDNG,     // the DNG decoder when the list holds DNG, else nothing; its result is the answer
    kAlways,  // the one decoder, whatever the list says
};

// For kListed the order inside fromPath and fromData has no effect, since the module list sets the
// order; they only say who may take part. The two can differ: "tif" admits kGDI from data but not
// from a path. kAlways reads just the first entry, so its lists must not be empty.
struct ExtensionRule {
    std::initializer_list<std::string_view> extensions;
    RuleKind kind;
    std::initializer_list<DecoderType> fromPath;
    std::initializer_list<DecoderType> fromData;
};

// In the order the rules are tested.
const ExtensionRule kRules[] = {
    {{"jpg", "jpeg"}, RuleKind::kListed, {kIJL, kQTI, kGDI, kIM}, {kIJL, kQTI, kGDI, kIM}},
    {{"tif", "tiff"}, RuleKind::kListed, {kTIF, kQTI, kIM}, {kTIF, kQTI, kGDI, kIM}},
    {{"dng"}, RuleKind::kDNG, {kDNG}, {kDNG}},
    {{"psd"}, RuleKind::kListed, {kPSD, kQTI, kIM}, {kPSD, kQTI, kGDI, kIM}},
    {{"png"}, RuleKind::kListed, {kQTI, kGDI, kIM}, {kQTI, kGDI, kIM}},
    {{"pdf", "ps", "eps"}, RuleKind::kListed, {kAPS, kPS, kEPSF}, {kAPS, kPS, kEPSF}},
    {{"jb2", "jbig2"}, RuleKind::kAlways, {kJB2}, {kJB2}},
    {{"wmf", "emf"}, RuleKind::kAlways, {kWMF}, {kWMF}},
    {{"mov", "mpg", "avi"}, RuleKind::kAlways, {kQTM}, {kQTM}},
};

// What is being opened: a path (with the file's bytes when it was read already), or data with its
// extension.
struct Source {
    // A null path is what marks a data source, both for the open call in Create and for the
    // candidate set in ApplyRules.
    const char* path = nullptr;
    const char* data = nullptr;
    int32_t length = 0;
    // Passed on by OpenData alone; the path functions leave it empty and hand the extension to the
    // rules separately.
    const char* extension = "";
    int32_t loadArg = 0;
    ErrorList* errors = nullptr;
    Params* params = nullptr;
};

// One module's answer: its decoder, opened and loaded, or none; refused when the module took the source as
// its own and refused the request.
struct Attempt {
    std::unique_ptr<ImageDecoder> decoder;
    bool refused = false;
};

// Answers an empty Attempt when the module has no enabled maker or the maker yields nothing, so a
// caller treats a disabled module just like one that failed.
Attempt Create(DecoderType inType, const Source& inSource) {
    DecoderMaker theMaker = EnabledDecoderMaker(inType);
    if (!theMaker) return {};
    std::unique_ptr<ImageDecoder> theDecoder = theMaker(inSource.errors, inSource.params, InfoOnly::No);
    if (!theDecoder) return {};
    // No path means OpenData, a path with bytes means OpenFileBytes, and a path alone means
    // OpenFile.
    const DecodeStatus theOpened =
        !inSource.path  ? theDecoder->OpenData(inSource.data, inSource.length, inSource.extension)
        : inSource.data ? theDecoder->OpenFileBytes(inSource.data, inSource.length, inSource.path)
                        : theDecoder->OpenFile(inSource.path);
    // The decoder is destroyed on this return; only the refused flag survives to tell "stop
    // searching" from "try the next one".
    if (theOpened != DecodeStatus::Ok) return {.decoder = nullptr, .refused = theOpened == DecodeStatus::Refused};
    const DecodeStatus theLoaded = theDecoder->Load(inSource.loadArg);
    if (theLoaded != DecodeStatus::Ok) return {.decoder = nullptr, .refused = theLoaded == DecodeStatus::Refused};
    return {.decoder = std::move(theDecoder)};
}

// A candidate of a choice speaks into a list of its own, which reaches the caller's only when it refuses.
Attempt TryCandidate(DecoderType inType, const Source& inSource) {
    ErrorList theWords;
    Source theSource = inSource;
    theSource.errors = &theWords;
    Attempt theAttempt = Create(inType, theSource);
    // The decoder was built with a pointer to theWords, which dies when this function returns.
    // Without this switch to the caller's list it would keep a dangling pointer.
    if (theAttempt.decoder) theAttempt.decoder->SetErrors(inSource.errors);
    // Only a refusal's words are copied; those of an ordinary failure vanish with theWords, so a
    // later success leaves no stray errors behind.
    if (theAttempt.refused && inSource.errors) inSource.errors->AddErrorsOf(theWords);
    return theAttempt;
}

// Null params fall back to a default-built Params and its module list. The span points into the
// Params object, so the list must not change while a caller walks it.
std::span<const uint8_t> ModuleList(const Params* inParams) {
    static const Params kDefault;
    const Params& theParams = inParams ? *inParams : kDefault;
    return {theParams.mModuleIDs.data(), size_t(theParams.mModuleCount)};
}

bool ListHolds(std::span<const uint8_t> inList, DecoderType inType) {
    for (uint8_t theID : inList)
        if (theID == uint8_t(inType)) return true;
    return false;
}

// The first rule whose extension matches decides alone, and later rules are not tested. An empty
// Attempt means no rule matched or its candidates gave nothing, and Choose then goes on to the
// walk.
Attempt ApplyRules(std::string_view inExtension, const Source& inSource) {
    const std::span<const uint8_t> theList = ModuleList(inSource.params);
    for (const ExtensionRule& theRule : kRules) {
        bool theMatch = false;
        for (std::string_view theExtension : theRule.extensions) theMatch = theMatch || EqualsNoCase(inExtension, theExtension);
        if (!theMatch) continue;
        // A file already read still has a path, so it uses the fromPath set.
        const auto& theCandidates = inSource.path ? theRule.fromPath : theRule.fromData;
        switch (theRule.kind) {
            // The module list is skipped here, but EnabledDecoderMaker still applies its test, so
            // the one candidate can come back empty.
            case RuleKind::kAlways: return TryCandidate(*theCandidates.begin(), inSource);
            case RuleKind::kDNG:
                return ListHolds(theList, kDNG) ? TryCandidate(kDNG, inSource) : Attempt{};
            case RuleKind::kListed:
                // The outer loop runs over the module list so that the caller's order wins. With a
                // list of kIM then kIJL, a "jpg" tries kIM first although the rule names kIJL
                // first.
                for (uint8_t theID : theList) {
                    bool theCandidate = false;
                    for (DecoderType theType : theCandidates) theCandidate = theCandidate || uint8_t(theType) == theID;
                    if (!theCandidate) continue;
                    if (Attempt theAttempt = TryCandidate(DecoderType(theID), inSource); theAttempt.decoder || theAttempt.refused)
                        return theAttempt;
                }
                return {};
        }
    }
    return {};
}

// Ignores extensions and tries each listed module in order, including those the rules have just
// tried without success.
std::unique_ptr<ImageDecoder> WalkModuleList(const Source& inSource) {
    for (uint8_t theID : ModuleList(inSource.params)) {
        // The second test drops kTXT and any id above it, while kQTM, one below, may still be
        // tried.
        if (theID == uint8_t(kWMF) || theID >= uint8_t(kTXT)) continue;
        // A refusal carries a null decoder, so the same return hands back a success or ends the
        // walk with null.
        if (Attempt theAttempt = TryCandidate(DecoderType(theID), inSource); theAttempt.decoder || theAttempt.refused)
            return std::move(theAttempt.decoder);
    }
    return nullptr;
}

// The extension rules, then, unless a candidate answered, the walk of the module list.
std::unique_ptr<ImageDecoder> Choose(std::string_view inExtension, const Source& inSource) {
    Attempt theAttempt = ApplyRules(inExtension, inSource);
    if (theAttempt.decoder || theAttempt.refused) return std::move(theAttempt.decoder);
    return WalkModuleList(inSource);
}

}  // namespace

// "photo.tiff" gives "tiff", "scan.backup12345" is cut to "backup123", and "name." gives an empty
// string. The search covers the whole path, so "a.b/file" gives "b/file", which matches no rule.
std::string DecoderExtension(const char* inName) {
    if (!inName) return {};
    const char* theDot = std::strrchr(inName, '.');
    if (!theDot) return {};
    return std::string(theDot + 1, strnlen(theDot + 1, 9));
}

// The params' module list is not consulted, but the module's enable test is. A refusal and a
// failure both come back as null.
std::unique_ptr<ImageDecoder> CreateModuleDecoderFromFile(DecoderType inModule, const char* inPath, int32_t inLoadArg,
                                                          ErrorList* inErrors, Params* inParams) {
    return Create(inModule, {.path = inPath, .loadArg = inLoadArg, .errors = inErrors, .params = inParams}).decoder;
}

std::unique_ptr<ImageDecoder> CreateModuleDecoderFromData(DecoderType inModule, const char* inData, int32_t inLength,
                                                          const char* inType, int32_t inLoadArg,
                                                          ErrorList* inErrors, Params* inParams) {
    // A null type is passed on as an empty string.
    return Create(inModule, {.data = inData, .length = inLength, .extension = inType ? inType : "",
                           .loadArg = inLoadArg, .errors = inErrors, .params = inParams}).decoder;
}

// Stops after the rules: when they give nothing, no walk of the module list follows.
std::unique_ptr<ImageDecoder> ChooseDecoderByExtension(const char* inPath, int32_t inLoadArg, ErrorList* inErrors,
                                                       Params* inParams) {
    return ApplyRules(DecoderExtension(inPath),
                      {.path = inPath, .loadArg = inLoadArg, .errors = inErrors, .params = inParams}).decoder;
}

// inExtension is compared as given, without DecoderExtension, so it must be "jpg" and not ".jpg".
std::unique_ptr<ImageDecoder> ChooseDecoderByType(const char* inData, int32_t inLength, const char* inExtension,
                                                  int32_t inLoadArg, ErrorList* inErrors, Params* inParams) {
    // The null check matters because ApplyRules takes a string_view, which cannot be built from a
    // null pointer.
    const Source theSource{.data = inData, .length = inLength, .extension = inExtension ? inExtension : "",
                           .loadArg = inLoadArg, .errors = inErrors, .params = inParams};
    return ApplyRules(theSource.extension, theSource).decoder;
}

std::unique_ptr<ImageDecoder> CreateDecoderFromFile(const char* inPath, int32_t inLoadArg, ErrorList* inErrors,
                                                    Params* inParams) {
    return Choose(DecoderExtension(inPath), {.path = inPath, .loadArg = inLoadArg, .errors = inErrors, .params = inParams});
}

std::unique_ptr<ImageDecoder> CreateDecoderFromFileBytes(const char* inPath, const char* inData, int32_t inLength,
                                                         int32_t inLoadArg, ErrorList* inErrors, Params* inParams) {
    return Choose(DecoderExtension(inPath), {.path = inPath, .data = inData, .length = inLength, .loadArg = inLoadArg,
                                             .errors = inErrors, .params = inParams});
}

std::unique_ptr<ImageDecoder> CreateDecoderFromData(const char* inData, int32_t inLength, int32_t inLoadArg,
                                                    ErrorList* inErrors, Params* inParams) {
    // The type goes through the same last-dot search as a path: ".jpg" gives "jpg", and a type
    // without a dot gives an empty extension, which leaves the choice to the walk. The string is a
    // named local because the Source keeps only its c_str() pointer, which must stay valid through
    // Choose.
    const std::string theExtension = DecoderExtension(inParams ? inParams->mType.c_str() : nullptr);
    return Choose(theExtension, {.data = inData, .length = inLength, .extension = theExtension.c_str(),
                                 .loadArg = inLoadArg, .errors = inErrors, .params = inParams});
}
