/*
 * Runs a PostScript program through psrun and Ghostscript and compares what the two print, row by
 * row. A caller joins the dump prologue and the lines of each snippet into one program, runs it,
 * and hands both outputs to the comparison. Each snippet prints its name, a bar and its operand
 * stack on one line; the outputs are split at that bar into maps, with number spelling and error
 * markers made uniform first. The prologue must come before the snippets, which call its
 * DumpStack.
 */
#include "tests/pssrc/ops/RunBoth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pstest {

BothRuns runBoth(const std::string& inProgram, const std::filesystem::path& inDir, bool inRunGs) {
    const auto theFile = inDir / "program.ps";
    mvtest::WriteFileBytes(theFile, inProgram);
    BothRuns theRuns;
    theRuns.ours = mvtest::RunProgram(MV_BINARY_DIR "/psrun", {theFile.string()}, inDir);
    // Without this run theRuns.gs stays as constructed, and only rows that give their own expected
    // dump can be compared.
    if (inRunGs)
        theRuns.gs = mvtest::RunProgram(kGhostscript, {"-q", "-dNODISPLAY", "-dNOSAFER", "-dBATCH", "-dNOPAUSE", theFile.string()},
                                        inDir);
    return theRuns;
}

BothRuns runBothWith(const std::string& inProgram, const std::filesystem::path& inDir, const std::vector<std::string>& inOurEnvironment,
                     const std::vector<std::string>& inGsOptions) {
    const auto theFile = inDir / "program.ps";
    mvtest::WriteFileBytes(theFile, inProgram);
    BothRuns theRuns;
    // env reads leading NAME=value arguments as settings and takes the first other one as the
    // command, so the settings must precede psrun's path.
    std::vector<std::string> theOurArguments = inOurEnvironment;
    theOurArguments.push_back(MV_BINARY_DIR "/psrun");
    theOurArguments.push_back(theFile.string());
    theRuns.ours = mvtest::RunProgram("/usr/bin/env", theOurArguments, inDir);
    std::vector<std::string> theGsArguments{"-q", "-dNODISPLAY", "-dBATCH", "-dNOPAUSE"};
    // Ghostscript handles its arguments in order, so the caller's options must come before the
    // program file to affect it.
    theGsArguments.insert(theGsArguments.end(), inGsOptions.begin(), inGsOptions.end());
    theGsArguments.push_back(theFile.string());
    theRuns.gs = mvtest::RunProgram(kGhostscript, theGsArguments, inDir);
    return theRuns;
}

// DumpOne picks a procedure from Dump by the object's type, and each one consumes its object.
// Arrays call DumpOne again, so [1 [2]] prints as "A[I:1 A[I:2 ] ] ". Strings print as byte codes,
// (AB) as "S:65,66,", which keeps blanks and bars inside them from upsetting the line parsing.
// Operator names lose surrounding dashes, so --add-- and add both give O:add.
const char kDumpPrologue[] = R"PS(
/Dump 30 dict def
Dump begin
/integertype { (I:) print 40 string cvs print } def
/realtype { (R:) print 40 string cvs print } def
/booleantype { (B:) print 40 string cvs print } def
/nametype { dup xcheck { (X:) } { (N:) } ifelse print 200 string cvs print } def
/stringtype { (S:) print { 40 string cvs print (,) print } forall } def
/arraytype { dup xcheck { (P[) } { (A[) } ifelse print { DumpOne ( ) print } forall (]) print } def
/packedarraytype /arraytype load def
/dicttype { (D:) print length 40 string cvs print } def
/marktype { pop (M) print } def
/nulltype { pop (null) print } def
/savetype { pop (SAVE) print } def
/operatortype {
  (O:) print 200 string cvs (--) anchorsearch { pop } if
  dup length 2 ge { dup dup length 2 sub 2 getinterval (--) eq { 0 1 index length 2 sub getinterval } if } if
  print
} def
end
/DumpOne { dup type dup Dump exch known { Dump exch get exec } { (T:) print 40 string cvs print pop } ifelse } def
/DumpStack { count array astore { DumpOne ( ) print } forall (\n) print } def
)PS";

std::string escapeString(const char* inText) {
    std::string theResult;
    for (const char* p = inText; *p; ++p) {
        if (*p == '(' || *p == ')' || *p == '\\') theResult += '\\';
        theResult += *p;
    }
    return theResult;
}

// Reals as %g of their value, so that 3.0 and 3 and 1.0e+32 and 1e+32 read alike (and -0 and 0, one
// number), also as the first element of an array; the ERR marker and its name joined.
std::string canonical(const std::string& inLine) {
    std::istringstream theWords(inLine);
    std::string theWord;
    std::string theResult;
    bool theAfterError = false;
    while (theWords >> theWord) {
        size_t theStart = 0;
        while (theWord.compare(theStart, 2, "A[") == 0 || theWord.compare(theStart, 2, "P[") == 0) theStart += 2;
        // An opening bracket is printed without a blank after it, so "A[R:3.0" is one word; the
        // brackets skipped above are put back and it becomes "A[R:3".
        if (theWord.compare(theStart, 2, "R:") == 0) {
            char theText[40];
            const double theValue = std::strtod(theWord.c_str() + theStart + 2, nullptr);
            std::snprintf(theText, sizeof theText, "R:%.5g", theValue == 0 ? 0.0 : theValue);
            theWord = theWord.substr(0, theStart) + theText;
        }
        // The marker is dropped and the next word, if a literal name, takes its place: "N:ERR
        // N:typecheck" becomes "ERR:typecheck ".
        if (theWord == "N:ERR") {
            theAfterError = true;
            continue;
        }
        if (theAfterError && theWord.rfind("N:", 0) == 0) theWord = "ERR:" + theWord.substr(2);
        theAfterError = false;
        theResult += theWord + " ";
    }
    return theResult;
}

std::map<std::string, std::string> linesByName(const std::string& inOutput) {
    std::map<std::string, std::string> theLines;
    std::istringstream theStream(inOutput);
    std::string theLine;
    while (std::getline(theStream, theLine)) {
        const size_t theBar = theLine.find('|');
        if (theBar != std::string::npos) theLines[theLine.substr(0, theBar)] = canonical(theLine.substr(theBar + 1));
    }
    return theLines;
}

std::string snippetLines(const char* inName, const std::string& inProgram) {
    // Stacks and errorname are reset so that one row's failure cannot show in the next;
    // definitions in userdict do stay. Running the text from a string under stopped confines its
    // syntax errors to its own row as well.
    return std::string("clear cleardictstack $error /errorname null put (") + inName + "|) print\n(" +
           escapeString(inProgram.c_str()) + ") cvx stopped { /ERR $error /errorname get } if\nDumpStack\n";
}

void expectCasesAgree(std::span<const DiffCase> inCases, const std::string& inOurOutput, const std::string& inGsOutput) {
    const auto theOurLines = linesByName(inOurOutput);
    const auto theGsLines = linesByName(inGsOutput);
    for (const DiffCase& theCase : inCases) {
        SCOPED_TRACE(theCase.name);
        const auto theOur = theOurLines.find(theCase.name);
        // A missing line returns from here and leaves later rows unchecked, while a mere mismatch
        // lets the loop go on.
        ASSERT_NE(theOur, theOurLines.end()) << "no line from psrun";
        if (theCase.ours) {
            EXPECT_EQ(theOur->second, canonical(theCase.ours)) << theCase.program << "  (" << theCase.difference << ")";
            continue;
        }
        const auto theTheirs = theGsLines.find(theCase.name);
        ASSERT_NE(theTheirs, theGsLines.end()) << "no line from gs";
        EXPECT_EQ(theOur->second, theTheirs->second) << theCase.program;
    }
}

}  // namespace pstest
