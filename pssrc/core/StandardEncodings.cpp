// The tables follow the published encodings (the PostScript and PDF references). WinAnsiEncoding has
// Euro at 128, Zcaron and zcaron at 142 and 158, and bullet at the codes it leaves unused above 32
// (127, 129, 141, 143, 144, 157).
#include "pssrc/core/StandardEncodings.h"

#include <array>
#include <string_view>

#include "pssrc/core/PSContext.h"
#include "pssrc/core/SystemNames.h"

namespace {

// A name's position in its run fixes its code, so adding or dropping one name moves every later
// name of that run by one. Adjacent literals are joined as they stand: the space before each
// closing quote inside a run keeps "parenleft" and "parenright" apart, and without it they would
// become one name. A new run starts wherever codes are skipped: the run at 0xA1 has 15 names and
// ends with fl at 0xAF, 0xB0 stays unassigned, and the next run starts at 0xB1. Here 0x27 is
// quoteright and 0x60 quoteleft, while quotesingle sits at 0xA9.
constexpr EncodingRun kStandardRuns[] = {
    {0x20, "space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft "
           "parenright asterisk plus comma hyphen period slash zero one two three four five six "
           "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
           "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
           "quoteleft a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
           "asciitilde"},
    {0xA1, "exclamdown cent sterling fraction yen florin section currency quotesingle quotedblleft "
           "guillemotleft guilsinglleft guilsinglright fi fl"},
    {0xB1, "endash dagger daggerdbl periodcentered"},
    {0xB6, "paragraph bullet quotesinglbase quotedblbase quotedblright guillemotright ellipsis "
           "perthousand"},
    {0xBF, "questiondown"},
    {0xC1, "grave acute circumflex tilde macron breve dotaccent dieresis"},
    {0xCA, "ring cedilla"},
    {0xCD, "hungarumlaut ogonek caron emdash"},
    {0xE1, "AE"},
    {0xE3, "ordfeminine"},
    {0xE8, "Lslash Oslash OE ordmasculine"},
    {0xF1, "ae"},
    {0xF5, "dotlessi"},
    {0xF8, "lslash oslash oe germandbls"},
};

// This differs from kStandardRuns inside the ASCII range too: 0x2D is minus, and hyphen comes at
// 0xAD. A name may stand at several codes, since the table maps codes to names and not the
// reverse: space is at 0x20 and 0xA0, dieresis at 0x98 and 0xA8, macron at 0x95 and 0xAF. The last
// run covers 0x9D to 0xFF without a gap, so its 99 names must stay exactly that many for ydieresis
// to land on 0xFF.
constexpr EncodingRun kISOLatin1Runs[] = {
    {0x20, "space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft "
           "parenright asterisk plus comma minus period slash zero one two three four five six "
           "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
           "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
           "quoteleft a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
           "asciitilde"},
    {0x90, "dotlessi grave acute circumflex tilde macron breve dotaccent dieresis"},
    {0x9A, "ring cedilla"},
    {0x9D, "hungarumlaut ogonek caron space exclamdown cent sterling currency yen brokenbar section "
           "dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered macron degree "
           "plusminus twosuperior threesuperior acute mu paragraph periodcentered cedilla "
           "onesuperior ordmasculine guillemotright onequarter onehalf threequarters questiondown "
           "Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex "
           "Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex "
           "Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
           "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave eacute "
           "ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve oacute "
           "ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis yacute "
           "thorn ydieresis"},
};

// Here 0x27 is quotesingle and 0x60 grave, unlike the two tables above, so the ASCII run can't be
// shared with them. The short runs step over single unassigned codes such as 0xAD, 0xB0 and 0xC3.
// Space appears a second time at 0xCA, the fourth name of the run at 0xC7.
constexpr EncodingRun kMacRomanRuns[] = {
    {0x20, "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
           "parenright asterisk plus comma hyphen period slash zero one two three four five six "
           "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
           "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
           "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
           "asciitilde"},
    {0x80, "Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave acircumflex "
           "adieresis atilde aring ccedilla eacute egrave ecircumflex edieresis iacute igrave "
           "icircumflex idieresis ntilde oacute ograve ocircumflex odieresis otilde uacute ugrave "
           "ucircumflex udieresis dagger degree cent sterling section bullet paragraph germandbls "
           "registered copyright trademark acute dieresis"},
    {0xAE, "AE Oslash"},
    {0xB1, "plusminus"},
    {0xB4, "yen mu"},
    {0xBB, "ordfeminine ordmasculine"},
    {0xBE, "ae oslash questiondown exclamdown logicalnot"},
    {0xC4, "florin"},
    {0xC7, "guillemotleft guillemotright ellipsis space Agrave Atilde Otilde OE oe endash emdash "
           "quotedblleft quotedblright quoteleft quoteright divide"},
    {0xD8, "ydieresis Ydieresis fraction currency guilsinglleft guilsinglright fi fl daggerdbl "
           "periodcentered quotesinglbase quotedblbase perthousand Acircumflex Ecircumflex Aacute "
           "Edieresis Egrave Iacute Icircumflex Idieresis Igrave Oacute Ocircumflex"},
    {0xF1, "Ograve Uacute Ucircumflex Ugrave dotlessi circumflex tilde macron breve dotaccent ring "
           "cedilla hungarumlaut ogonek caron"},
};

// The codes follow neither numeric nor alphabetical order, so check a change by counting from the
// start of its run. The small capitals take the codes of the lowercase letters: the run at 0x5D
// has four names before Asmall, which puts it at 0x61 and Zsmall at 0x7A. The superior digits from
// 0xDA go one to seven, then nine and zero; eightsuperior is apart, at 0xA1. The inferior digits
// are spread over five runs.
constexpr EncodingRun kMacExpertRuns[] = {
    {0x20, "space exclamsmall Hungarumlautsmall centoldstyle dollaroldstyle dollarsuperior "
           "ampersandsmall Acutesmall parenleftsuperior parenrightsuperior twodotenleader "
           "onedotenleader comma hyphen period fraction zerooldstyle oneoldstyle twooldstyle "
           "threeoldstyle fouroldstyle fiveoldstyle sixoldstyle sevenoldstyle eightoldstyle "
           "nineoldstyle colon semicolon"},
    {0x3D, "threequartersemdash"},
    {0x3F, "questionsmall"},
    {0x44, "Ethsmall"},
    {0x47, "onequarter onehalf threequarters oneeighth threeeighths fiveeighths seveneighths "
           "onethird twothirds"},
    {0x56, "ff fi fl ffi ffl parenleftinferior"},
    {0x5D, "parenrightinferior Circumflexsmall hypheninferior Gravesmall Asmall Bsmall Csmall "
           "Dsmall Esmall Fsmall Gsmall Hsmall Ismall Jsmall Ksmall Lsmall Msmall Nsmall Osmall "
           "Psmall Qsmall Rsmall Ssmall Tsmall Usmall Vsmall Wsmall Xsmall Ysmall Zsmall "
           "colonmonetary onefitted rupiah Tildesmall"},
    {0x81, "asuperior centsuperior"},
    {0x87, "Aacutesmall Agravesmall Acircumflexsmall Adieresissmall Atildesmall Aringsmall "
           "Ccedillasmall Eacutesmall Egravesmall Ecircumflexsmall Edieresissmall Iacutesmall "
           "Igravesmall Icircumflexsmall Idieresissmall Ntildesmall Oacutesmall Ogravesmall "
           "Ocircumflexsmall Odieresissmall Otildesmall Uacutesmall Ugravesmall Ucircumflexsmall "
           "Udieresissmall"},
    {0xA1, "eightsuperior fourinferior threeinferior sixinferior eightinferior seveninferior "
           "Scaronsmall"},
    {0xA9, "centinferior twoinferior"},
    {0xAC, "Dieresissmall"},
    {0xAE, "Caronsmall osuperior fiveinferior"},
    {0xB2, "commainferior periodinferior Yacutesmall"},
    {0xB6, "dollarinferior"},
    {0xB9, "Thornsmall"},
    {0xBB, "nineinferior zeroinferior Zcaronsmall AEsmall Oslashsmall questiondownsmall oneinferior "
           "Lslashsmall"},
    {0xC9, "Cedillasmall"},
    {0xCF, "OEsmall figuredash hyphensuperior"},
    {0xD6, "exclamdownsmall"},
    {0xD8, "Ydieresissmall"},
    {0xDA, "onesuperior twosuperior threesuperior foursuperior fivesuperior sixsuperior "
           "sevensuperior ninesuperior zerosuperior"},
    {0xE4, "esuperior rsuperior tsuperior"},
    {0xE9, "isuperior ssuperior dsuperior"},
    {0xF1, "lsuperior Ogoneksmall Brevesmall Macronsmall bsuperior nsuperior msuperior "
           "commasuperior periodsuperior Dotaccentsmall Ringsmall"},
};

// The two runs leave nothing unassigned from 0x20 up: the first has 96 names, one more than the
// other ASCII runs, because its final bullet fills 0x7F. The repeated bullets in the second run
// hold places and can't be removed as duplicates; without the one at 0x81, quotesinglbase would
// slip from 0x82 to 0x81 and so on up to the end. The bullet at 0x95 is the character's own code.
constexpr EncodingRun kWinAnsiRuns[] = {
    {0x20, "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft "
           "parenright asterisk plus comma hyphen period slash zero one two three four five six "
           "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
           "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
           "grave a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
           "asciitilde bullet"},
    {0x80, "Euro bullet quotesinglbase florin quotedblbase ellipsis dagger daggerdbl circumflex "
           "perthousand Scaron guilsinglleft OE bullet Zcaron bullet bullet quoteleft quoteright "
           "quotedblleft quotedblright bullet endash emdash tilde trademark scaron guilsinglright "
           "oe bullet zcaron Ydieresis space exclamdown cent sterling currency yen brokenbar "
           "section dieresis copyright ordfeminine guillemotleft logicalnot hyphen registered "
           "macron degree plusminus twosuperior threesuperior acute mu paragraph periodcentered "
           "cedilla onesuperior ordmasculine guillemotright onequarter onehalf threequarters "
           "questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla Egrave Eacute "
           "Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute "
           "Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute "
           "Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla egrave "
           "eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth ntilde ograve "
           "oacute ocircumflex otilde odieresis divide oslash ugrave uacute ucircumflex udieresis "
           "yacute thorn ydieresis"},
};

// The first run begins below the space: eight accents take 0x18 to 0x1F, which brings space to
// 0x20 and the letters to their ASCII codes. The breaks between the runs leave 0x7F, 0x9F and 0xAD
// unassigned. Euro is at 0xA0, where ISOLatin1 and WinAnsi have space.
constexpr EncodingRun kPDFDocRuns[] = {
    {0x18, "breve caron circumflex dotaccent hungarumlaut ogonek ring tilde space exclam quotedbl "
           "numbersign dollar percent ampersand quotesingle parenleft parenright asterisk plus "
           "comma hyphen period slash zero one two three four five six seven eight nine colon "
           "semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V W "
           "X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i "
           "j k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde"},
    {0x80, "bullet dagger daggerdbl ellipsis emdash endash florin fraction guilsinglleft "
           "guilsinglright minus perthousand quotedblbase quotedblleft quotedblright quoteleft "
           "quoteright quotesinglbase trademark fi fl Lslash OE Scaron Ydieresis Zcaron dotlessi "
           "lslash oe scaron zcaron"},
    {0xA0, "Euro exclamdown cent sterling currency yen brokenbar section dieresis copyright "
           "ordfeminine guillemotleft logicalnot"},
    {0xAE, "registered macron degree plusminus twosuperior threesuperior acute mu paragraph "
           "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf "
           "threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
           "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde "
           "Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex "
           "Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae "
           "ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth "
           "ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute "
           "ucircumflex udieresis yacute thorn ydieresis"},
};

// Greek letters sit on Latin codes, with variant forms on the codes left over: 0x41 is Alpha, 0x4A
// theta1, 0x56 sigma1, 0x6A phi1 and 0x76 omega1. The 80 names from 0xA0 end with braceex at 0xEF;
// 0xF0 is unassigned, hence the separate run at 0xF1, whose 14 names end at 0xFE and leave 0xFF
// unassigned as well.
constexpr EncodingRun kSymbolRuns[] = {
    {0x20, "space exclam universal numbersign existential percent ampersand suchthat parenleft "
           "parenright asteriskmath plus comma minus period slash zero one two three four five six "
           "seven eight nine colon semicolon less equal greater question congruent Alpha Beta Chi "
           "Delta Epsilon Phi Gamma Eta Iota theta1 Kappa Lambda Mu Nu Omicron Pi Theta Rho Sigma "
           "Tau Upsilon sigma1 Omega Xi Psi Zeta bracketleft therefore bracketright perpendicular "
           "underscore radicalex alpha beta chi delta epsilon phi gamma eta iota phi1 kappa lambda "
           "mu nu omicron pi theta rho sigma tau upsilon omega1 omega xi psi zeta braceleft bar "
           "braceright similar"},
    {0xA0, "Euro Upsilon1 minute lessequal fraction infinity florin club diamond heart spade "
           "arrowboth arrowleft arrowup arrowright arrowdown degree plusminus second greaterequal "
           "multiply proportional partialdiff bullet divide notequal equivalence approxequal "
           "ellipsis arrowvertex arrowhorizex carriagereturn aleph Ifraktur Rfraktur weierstrass "
           "circlemultiply circleplus emptyset intersection union propersuperset reflexsuperset "
           "notsubset propersubset reflexsubset element notelement angle gradient registerserif "
           "copyrightserif trademarkserif product radical dotmath logicalnot logicaland logicalor "
           "arrowdblboth arrowdblleft arrowdblup arrowdblright arrowdbldown lozenge angleleft "
           "registersans copyrightsans trademarksans summation parenlefttp parenleftex parenleftbt "
           "bracketlefttp bracketleftex bracketleftbt bracelefttp braceleftmid braceleftbt braceex"},
    {0xF1, "angleright integral integraltp integralex integralbt parenrighttp parenrightex "
           "parenrightbt bracketrighttp bracketrightex bracketrightbt bracerighttp bracerightmid "
           "bracerightbt"},
};

// The numbers in these names don't follow the codes: 0x22 is a2, 0x23 is a202 and 0x24 is a3, so
// sorting the list would break it. As in kSymbolRuns, 0xF0 is skipped and the last run ends at
// 0xFE.
constexpr EncodingRun kZapfDingRuns[] = {
    {0x20, "space a1 a2 a202 a3 a4 a5 a119 a118 a117 a11 a12 a13 a14 a15 a16 a105 a17 a18 a19 a20 "
           "a21 a22 a23 a24 a25 a26 a27 a28 a6 a7 a8 a9 a10 a29 a30 a31 a32 a33 a34 a35 a36 a37 a38 "
           "a39 a40 a41 a42 a43 a44 a45 a46 a47 a48 a49 a50 a51 a52 a53 a54 a55 a56 a57 a58 a59 a60 "
           "a61 a62 a63 a64 a65 a66 a67 a68 a69 a70 a71 a72 a73 a74 a203 a75 a204 a76 a77 a78 a79 "
           "a81 a82 a83 a84 a97 a98 a99 a100"},
    {0xA1, "a101 a102 a103 a104 a106 a107 a108 a112 a111 a110 a109 a120 a121 a122 a123 a124 a125 "
           "a126 a127 a128 a129 a130 a131 a132 a133 a134 a135 a136 a137 a138 a139 a140 a141 a142 "
           "a143 a144 a145 a146 a147 a148 a149 a150 a151 a152 a153 a154 a155 a156 a157 a158 a159 "
           "a160 a161 a163 a164 a196 a165 a192 a166 a167 a168 a169 a170 a171 a172 a173 a162 a174 "
           "a175 a176 a177 a178 a179 a193 a180 a199 a181 a200 a182"},
    {0xF1, "a201 a183 a184 a197 a185 a194 a198 a186 a195 a187 a188 a189 a190 a191"},
};
// std::size takes the count from the array's type, so a run added to a table is picked up without
// another edit. It must be given the array itself; a pointer to the runs wouldn't compile.
#define MV_ENCODING(name, runs) {name, runs, std::size(runs)}

}  // namespace

// defineStandardEncodings uses the index of an entry as the index of its 256-element slice, and
// the name here as the dictionary key. Keep kStandardEncodingCount equal to the number of entries:
// more entries than the count don't compile, but fewer do, and would leave a zeroed entry with a
// null name at the end.
const EncodingData kStandardEncodings[kStandardEncodingCount] = {
    MV_ENCODING("StandardEncoding", kStandardRuns),
    MV_ENCODING("ISOLatin1Encoding", kISOLatin1Runs),
    MV_ENCODING("MacRomanEncoding", kMacRomanRuns),
    MV_ENCODING("MacExpertEncoding", kMacExpertRuns),
    MV_ENCODING("WinAnsiEncoding", kWinAnsiRuns),
    MV_ENCODING("PDFDocEncoding", kPDFDocRuns),
    MV_ENCODING("SymbolEncoding", kSymbolRuns),
    MV_ENCODING("ZapfDingEncoding", kZapfDingRuns),
};

#undef MV_ENCODING

// Every system name is in the context's name table from its start, so interning a glyph name's text
// gives the system name where there is one.
void fillEncoding(PSContext& ioContext, const EncodingData& inEncoding, PSObject& ioVector) {
    // Names are first laid out by code and interned afterwards, so each of the 256 elements is
    // written once whether or not a run covers it. The views only point into the run text; nothing
    // is copied.
    std::array<std::string_view, 256> theTexts;
    theTexts.fill(".notdef");
    for (size_t r = 0; r < inEncoding.runCount; ++r) {
        std::string_view theNames = inEncoding.runs[r].names;
        // theCode is wider than the uint8_t it starts from, so it can reach 256 and stop the loop
        // instead of wrapping from 255 to 0. Names that would fall past 255 are dropped.
        for (size_t theCode = inEncoding.runs[r].first; !theNames.empty() && theCode < 256; ++theCode) {
            // For the last name find gives npos, and substr then takes all that is left. Two
            // spaces in a row would yield an empty name that uses up a code.
            const size_t theSpace = theNames.find(' ');
            theTexts[theCode] = theNames.substr(0, theSpace);
            // Traced for "ring cedilla" at 0xCA: the space is at 4, so 0xCA gets "ring" and
            // "cedilla" remains; the next pass finds no space, gives 0xCB "cedilla" and empties
            // theNames, which ends the run.
            theNames = theSpace == std::string_view::npos ? std::string_view() : theNames.substr(theSpace + 1);
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        // The length has to be passed, because a name inside a run is followed by a space and not
        // by a terminating zero. For the tables above the text is in string literals, which last
        // as long as the program.
        NameRec* theName = ioContext.internName(theTexts[i].data(), static_cast<int32_t>(theTexts[i].size()),
                                                TextStorage::Static, kName_FromCText);
        // The elements are written directly, with no check of length or type, so ioVector must
        // already be an array of at least 256 elements. A failed intern doesn't stop the loop, and
        // nothing is returned: a caller that needs to know must look for null elements.
        ioVector.mValue.elems[i] = theName ? PSObject::fromName(theName, false) : PSObject();
    }
}

PSError defineStandardEncodings(PSContext& ioContext, PSObject& ioSystemDict) {
    PSObject theAll;
    // One allocation of 256 * 8 = 2048 elements serves all the vectors, so if it fails nothing has
    // been put in the dictionary yet.
    MV_TRY(PSObject::newArray(ioContext, 256 * kStandardEncodingCount, theAll));
    for (int i = 0; i < kStandardEncodingCount; ++i) {
        // Slices lie end to end: for i = 4, WinAnsiEncoding, the slice starts at 1024 and its last
        // element is 1279.
        PSObject theVector = PSObject::makeSubArray(theAll, 256 * i, 256);
        fillEncoding(ioContext, kStandardEncodings[i], theVector);
        // This comes after the filling and before the store, so the vector is complete and already
        // read-only when it goes into the dictionary.
        theVector.setAccess(Access::ReadOnly);
        // A failure here leaves the encodings stored by earlier passes in the dictionary; nothing
        // is rolled back.
        MV_TRY(ioSystemDict.dictPutByName(ioContext, kStandardEncodings[i].name, theVector, true));
    }
    return PSError::noerror;
}
