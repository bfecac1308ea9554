// The named resources of PDF content (fonts, graphics states, shadings, colour spaces, patterns) and
// their objects made ready for the machinery the PostScript operators share: references resolved,
// streams given as dictionaries whose DataSource is the stream, tiling patterns painting their content
// with their own resources.
#pragma once

#include <string_view>

#include "pssrc/core/PSError.h"
#include "pssrc/core/PSObject.h"
#include "pssrc/geom/QPSMatrix.h"

class Interpreter;
class PDFState;
class PSContext;

// Whether the object is the name (names of up to 63 characters).
bool isName(const PSObject& inObject, std::string_view inText);

// A named resource of a category ("Font", "ExtGState" ...): with a PDF document open, from the
// resource scopes of the page and the forms being run (references resolved), else from the dictionary
// stack (content run without a document). undefined when missing.
PSError findContentResource(Interpreter& ioInterp, const char* inCategory, const PSObject& inName, PSObject& outValue);

// A copy of a PDF object with its references resolved and each stream (a file object carrying its
// dictionary) replaced by a copy of the dictionary whose DataSource is the stream, read from its start;
// nested dictionaries and arrays likewise, except Resources, which are kept as they are, and an
// Indexed colour space's lookup stream, which becomes the stream itself (the lookup file). limitcheck
// past a nesting or size the objects of a document never need (a structure reaching itself); typecheck
// for a procedure in a PDF document's object.
PSError pdfToPostScript(PSContext& ioContext, const PSObject& inObject, PSObject& outObject);

// The pattern a PDF pattern resource describes, instantiated (makepattern) for the pattern colour:
// a tiling pattern's content runs once into the cell with its Resources in scope; a shading pattern
// paints its Shading. Pattern space is the space current where the content began (the page's, or the
// form's being run).
PSError instantiatePdfPattern(Interpreter& ioInterp, const PSObject& inPattern, PSObject& outInstance);

// While a form's content runs, its space is the pattern space of the patterns it names.
class PatternSpaceScope {
public:
    // ioPDF: the open document (null: none, and nothing is recorded).
    PatternSpaceScope(PDFState* ioPDF, const QPSMatrix& inSpace);
    ~PatternSpaceScope();
    PatternSpaceScope(const PatternSpaceScope&) = delete;
    PatternSpaceScope& operator=(const PatternSpaceScope&) = delete;

private:
    PDFState* mPDF;
    const QPSMatrix* mPrevious;
    QPSMatrix mSpace;
};
