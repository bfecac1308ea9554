// The resource operators against Ghostscript: instances found in VM and through the built-in
// resource map, status, enumeration with * and ? (sorted before they are compared), definitions in
// local and global VM in Generic and in a category a job makes, the fixed categories and the
// encoding vectors. Rows that end in an error leave the error name alone on the stack.
// Deliberate differences: resourcestatus answers status 1 size 0 for an instance in VM and 2 -1 for
// one a file provides (gs answers 0 and sizes of its own), so rows compare the boolean; gs has
// categories and instances of its own (more filters, IODevice dictionaries, FormType 1), which rows
// avoid or name;
// MacEncoding is the map's name for the Mac Roman vector (gs has no such instance); a category given as
// a string is taken as its name.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/pssrc/ops/RunBoth.h"
#include "tests/support/Oracles.h"
#include "tests/support/TestSupport.h"

namespace {

using pstest::DiffCase;

// Procedures both interpreters get: the error name alone in place of whatever a failing call left,
// and resourceforall's names collected into a sorted array.
constexpr char kHelpers[] = R"(
/Try { mark exch stopped { cleartomark $error /errorname get } { counttomark 1 add -1 roll pop } ifelse } bind def
/SortStrings { 10 dict begin /a exch def
  a length 1 sub -1 1 { /i exch def
    0 1 i 1 sub { /j exch def
      a j get a j 1 add get 2 copy gt { a j 3 -1 roll put a j 1 add 3 -1 roll put } { pop pop } ifelse
    } for
  } for a end } bind def
/Names { [ 3 1 roll exch { dup length string copy } 200 string 4 -1 roll resourceforall ] SortStrings } bind def
/Found { {pop pop true} {false} ifelse } bind def
)";

const DiffCase kCases[] = {
    // findresource
    {"find_standard", "/StandardEncoding /Encoding findresource 65 get", nullptr, nullptr},
    {"find_standard_is_builtin", "/StandardEncoding /Encoding findresource StandardEncoding eq", nullptr, nullptr},
    {"find_isolatin1", "/ISOLatin1Encoding /Encoding findresource 233 get", nullptr, nullptr},
    {"find_winansi", "/WinAnsiEncoding /Encoding findresource dup 128 get exch 65 get", nullptr, nullptr},
    {"find_symbol", "/SymbolEncoding /Encoding findresource 97 get", nullptr, nullptr},
    {"find_mac", "/MacEncoding /Encoding findresource 128 get", "N:Adieresis ", "the map's name for Mac Roman"},
    {"find_string_key", "(StandardEncoding) /Encoding findresource 66 get", nullptr, nullptr},
    {"find_string_category", "/StandardEncoding (Encoding) findresource 67 get", "N:C ",
     "a category given as a string is taken as its name (gs: typecheck)"},
    {"find_missing", "{ /NoSuchEncoding /Encoding findresource } Try", nullptr, nullptr},
    {"find_missing_category", "{ /X /NoSuchCategory findresource } Try", nullptr, nullptr},
    {"find_category_typecheck", "{ /X 5 findresource } Try", nullptr, nullptr},
    {"find_category_instance", "/Encoding /Category findresource /Category get", nullptr, nullptr},
    // resourcestatus
    {"status_defined", "/RX [1 2] /Encoding defineresource pop /RX /Encoding resourcestatus Found", nullptr, nullptr},
    {"status_map", "/ISOLatin1Encoding /Encoding resourcestatus Found", nullptr, nullptr},
    {"status_missing", "/NoSuchEncoding /Encoding resourcestatus", nullptr, nullptr},
    {"status_fixed", "/DeviceRGB /ColorSpaceFamily resourcestatus Found /Nope /ColorSpaceFamily resourcestatus", nullptr,
     nullptr},
    // resourceforall
    {"forall_star", "/Ra1 1 /Generic defineresource pop /Ra2 2 /Generic defineresource pop /Rb 3 /Generic defineresource pop "
                    "(Ra*) /Generic Names",
     nullptr, nullptr},
    {"forall_question", "/Rq1 1 /Generic defineresource pop /Rq22 2 /Generic defineresource pop (Rq?) /Generic Names", nullptr,
     nullptr},
    {"forall_map_once", "/StandardEncoding /Encoding findresource pop (Standard*) /Encoding Names", nullptr, nullptr},
    {"forall_fixed", "(ASCII*) /Filter Names", nullptr, nullptr},
    {"forall_global_only",
     "/Rl 1 /Generic defineresource pop true setglobal /Rg 2 /Generic defineresource pop (R?) /Generic Names false setglobal",
     nullptr, nullptr},
    // defineresource and undefineresource in local and global VM
    {"define_local", "/K1 (v) /Generic defineresource /K1 /Generic findresource eq", nullptr, nullptr},
    {"define_global", "true setglobal /K2 1 array /Generic defineresource pop false setglobal /K2 /Generic findresource gcheck",
     nullptr, nullptr},
    {"define_global_local_value", "{ true setglobal /K9 (l) /Generic defineresource } Try false setglobal", nullptr, nullptr},
    {"define_string_key", "(K3) 7 /Generic defineresource pop /K3 /Generic findresource", nullptr, nullptr},
    {"undefine_local", "/K4 (a) /Generic defineresource pop /K4 /Generic undefineresource /K4 /Generic resourcestatus", nullptr,
     nullptr},
    {"undefine_shows_global",
     "true setglobal /K5 [/g] /Generic defineresource pop false setglobal /K5 [/l] /Generic defineresource pop "
     "/K5 /Generic undefineresource /K5 /Generic findresource 0 get",
     nullptr, nullptr},
    {"undefine_global", "true setglobal /K6 [/g] /Generic defineresource pop /K6 /Generic undefineresource false setglobal "
                        "/K6 /Generic resourcestatus",
     nullptr, nullptr},
    {"restore_undoes_local", "save /K7 (a) /Generic defineresource pop restore /K7 /Generic resourcestatus", nullptr, nullptr},
    {"restore_keeps_global",
     "save true setglobal /K8 [/g] /Generic defineresource pop false setglobal restore /K8 /Generic findresource 0 get", nullptr,
     nullptr},
    {"encoding_local", "/RE [/a /b] /Encoding defineresource pop /RE /Encoding findresource 1 get", nullptr, nullptr},
    // a category a job makes
    {"job_category",
     "true setglobal /RCat /Generic /Category findresource dup length dict copy /Category defineresource pop false setglobal "
     "/i1 42 /RCat defineresource pop /i1 /RCat findresource /RCat /Category resourcestatus Found",
     nullptr, nullptr},
    {"job_category_global",
     "true setglobal /RCat2 /Generic /Category findresource dup length dict copy /Category defineresource pop "
     "/g1 [/x] /RCat2 defineresource pop false setglobal /g1 /RCat2 findresource gcheck",
     nullptr, nullptr},
    {"job_category_missing", "{ /nope /RCat3 findresource } Try", nullptr, nullptr},
    // fixed categories
    {"fixed_find_filter", "/FlateDecode /Filter findresource", nullptr, nullptr},
    {"fixed_find_fmap", "4 /FMapType findresource", nullptr, nullptr},
    {"fixed_find_fonttype", "42 /FontType findresource", nullptr, nullptr},
    {"fixed_formtype", "{ 1 /FormType findresource } Try", "N:undefinedresource ", "FormType has no instances (gs: 1)"},
    {"fixed_define", "{ /a 1 /FormType defineresource } Try", nullptr, nullptr},
    {"fixed_define_filter", "{ /MyDecode /MyDecode /Filter defineresource } Try", nullptr, nullptr},
    // findcolorrendering: the name looked up in ColorRendering (gs answers a rendering of its own choice
    // and false for a name it has no exact rendering for)
    {"findcolorrendering_found", "{ /Perceptual findcolorrendering } Try", "N:Perceptual B:true ",
     "an instance of the name: the name and true (gs: /DefaultColorRendering false)"},
    {"findcolorrendering_default", "{ /DefaultColorRendering findcolorrendering } Try", "N:DefaultColorRendering B:true ",
     "the default rendering is an instance (gs: false)"},
    {"findcolorrendering_not_a_name", "{ 5 findcolorrendering } Try", "N:DefaultColorRendering B:true ",
     "another operand stands for DefaultColorRendering (gs: typecheck)"},
    {"findcolorrendering_missing", "{ /NoSuchIntent findcolorrendering } Try", "N:undefinedresource ",
     "the lookup's error (gs: /DefaultColorRendering false)"},
    {"findcolorrendering_defined", "/MyIntent << /ColorRenderingType 1 >> /ColorRendering defineresource pop "
     "{ /MyIntent findcolorrendering } Try", "N:MyIntent B:true ", "a rendering the job defined (gs: false)"},
};

TEST(ResourceDifferential, ResourceOperatorsAgreeWithGhostscript) {
    MV_REQUIRE_ORACLES(pstest::kGhostscript);
    mvtest::TempDir theDir;
    std::ostringstream theProgram;
    theProgram << pstest::kDumpPrologue << kHelpers;
    for (const DiffCase& theCase : kCases) theProgram << pstest::snippetLines(theCase.name, theCase.program);
    const auto [theOurs, theGs] = pstest::runBoth(theProgram.str(), theDir.path());
    ASSERT_EQ(theOurs.exitCode, 0) << theOurs.out << theOurs.err;
    pstest::expectCasesAgree(kCases, theOurs.out, theGs.out);
}

}  // namespace
