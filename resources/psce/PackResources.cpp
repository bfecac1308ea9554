// mvpackres: packs the embedded resource files into one generated source at build time.
//   mvpackres <list> <source folder> <CMap folder> <build folder> <output.cpp>
// The list (EmbeddedResources.txt) names each file in table order with its category ("-" for none) and
// where it comes from: "src:" below the source folder (resources/psce), "poppler:" below the CMap folder
// (Debian's poppler-data), "build:" below the folder of files generated in the build tree. Each file is
// packed with zlib; the output defines kEmbeddedPSResources, the table GetEmbeddedPSResources serves.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

[[noreturn]] void Fail(const std::string& inText) {
    std::fprintf(stderr, "mvpackres: %s\n", inText.c_str());
    std::exit(1);
}

struct Entry {
    std::string name;
    std::string category;
    size_t offset;
    size_t packedSize;
    size_t size;
};

// The file's bytes; a missing file fails, or reads as empty when inRequired is false.
std::string ReadFile(const std::string& inPath, bool inRequired = true) {
    std::ifstream theFile(inPath, std::ios::binary);
    if (!theFile && inRequired) Fail("cannot read " + inPath);
    return std::string(std::istreambuf_iterator<char>(theFile), std::istreambuf_iterator<char>());
}

std::string Pack(const std::string& inData, const std::string& inName) {
    uLongf theSize = compressBound(static_cast<uLong>(inData.size()));
    std::string thePacked(theSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(thePacked.data()), &theSize, reinterpret_cast<const Bytef*>(inData.data()),
                  static_cast<uLong>(inData.size()), Z_BEST_COMPRESSION) != Z_OK)
        Fail("cannot pack " + inName);
    thePacked.resize(theSize);
    return thePacked;
}

// The bytes as the lines of one string literal: printable characters as they are, the rest as
// three-digit octal escapes (which never run into a following digit).
void WriteLiteral(std::ofstream& ioOut, const std::string& inBytes) {
    std::string theLine;
    for (const char theChar : inBytes) {
        const unsigned char theByte = static_cast<unsigned char>(theChar);
        if (theByte >= 0x20 && theByte < 0x7f && theByte != '"' && theByte != '\\' && theByte != '?') {
            theLine += theChar;
        } else {
            char theEscape[8];
            std::snprintf(theEscape, sizeof theEscape, "\\%03o", theByte);
            theLine += theEscape;
        }
        if (theLine.size() >= 120) {
            ioOut << "    \"" << theLine << "\"\n";
            theLine.clear();
        }
    }
    if (!theLine.empty()) ioOut << "    \"" << theLine << "\"\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) Fail("usage: mvpackres <list> <source folder> <CMap folder> <build folder> <output.cpp>");
    const std::string theRoots[][2] = {{"src:", argv[2]}, {"poppler:", argv[3]}, {"build:", argv[4]}};

    std::vector<Entry> theEntries;
    std::vector<std::string> thePackedFiles;  // in table order
    std::istringstream theList(ReadFile(argv[1]));
    std::string theLine;
    while (std::getline(theList, theLine)) {
        if (theLine.empty() || theLine[0] == '#') continue;
        std::istringstream theWords(theLine);
        std::string theName, theCategory, theSource, theExtra;
        if (!(theWords >> theName >> theCategory >> theSource) || (theWords >> theExtra)) Fail("bad line: " + theLine);
        std::string thePath;
        for (const auto& theRoot : theRoots) {
            if (theSource.rfind(theRoot[0], 0) == 0) thePath = theRoot[1] + "/" + theSource.substr(theRoot[0].size());
        }
        if (thePath.empty()) Fail("unknown source: " + theSource);
        const std::string theFile = ReadFile(thePath);
        thePackedFiles.push_back(Pack(theFile, theName));
        theEntries.push_back({theName, theCategory == "-" ? "" : theCategory, 0, thePackedFiles.back().size(), theFile.size()});
    }
    // The files every job reads as it starts (prologs, maps, procedure sets, the glyph names) and the
    // few others lie ahead of the CMaps, which only some text asks for: a start touches one stretch of
    // the program's data rather than both its ends.
    std::string theData;
    for (const bool theCMaps : {false, true}) {
        for (size_t i = 0; i < theEntries.size(); ++i) {
            if ((theEntries[i].category == "CMap") != theCMaps) continue;
            theEntries[i].offset = theData.size();
            theData += thePackedFiles[i];
        }
    }

    const std::string thePath = argv[5];
    const std::string theTemp = thePath + ".part";
    {
        std::ofstream theOut(theTemp, std::ios::binary | std::ios::trunc);
        theOut << "// Generated at build time by resources/psce/PackResources.cpp from resources/psce/EmbeddedResources.txt.\n"
                  "#include \"Utilities/Settings/EmbeddedPSResources.h\"\n\n"
                  "#include \"pssrc/api/QuennPSContext.h\"\n\n"
                  "namespace {\n\n"
                  "const unsigned char kPacked[] =\n";
        WriteLiteral(theOut, theData);
        theOut << "    ;\n\n"
                  "}  // namespace\n\n"
                  "static_assert(kEmbeddedPSResourceCount == " << theEntries.size() << ", \"the list names every entry\");\n\n"
                  "const QPS_EmbeddedFileMap kEmbeddedPSResources[kEmbeddedPSResourceCount] = {\n";
        for (const Entry& theEntry : theEntries) {
            theOut << "    {\"" << theEntry.name << "\", kPacked + " << theEntry.offset << ", " << theEntry.packedSize << "u, "
                   << theEntry.size << "u, 1, \"" << theEntry.category << "\"},\n";
        }
        theOut << "};\n";
        if (!theOut) Fail("cannot write the output");
    }
    // Unchanged output stays untouched, so nothing is compiled again.
    if (ReadFile(theTemp) == ReadFile(thePath, false)) {
        std::remove(theTemp.c_str());
    } else if (std::rename(theTemp.c_str(), thePath.c_str()) != 0) {
        Fail("cannot move the output into place");
    }
    return 0;
}
