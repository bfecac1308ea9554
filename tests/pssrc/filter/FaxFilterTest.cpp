// The CCITTFaxEncode and CCITTFaxDecode filters: rows round trip through both over their parameters,
// Rows ends the data, and wrong or oversized parameters are errors before anything is read or held.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pssrc/core/Interpreter.h"
#include "pssrc/core/PSContext.h"
#include "pssrc/core/StringDataSource.h"
#include "pssrc/filter/FilterFactory.h"

namespace {

// The object a PostScript text leaves on the operand stack.
PSObject valueOf(PSContext& ioContext, const std::string& inText) {
    // Each call begins a job of its own and then runs the text as a program, so one context can
    // serve many calls within a test.
    ioContext.interpreter().beginJob();
    ioContext.interpreter().runString(inText.c_str(), -1);
    EXPECT_GT(ioContext.operands().depth(), 0) << inText;
    // EXPECT_GT records the failure but does not stop the function, so an empty stack needs this
    // return before top() is called.
    if (ioContext.operands().depth() == 0) return PSObject();
    // The object is copied before pop() takes it off the stack, so the call leaves the stack one
    // shorter than the text made it.
    const PSObject theValue = ioContext.operands().top();
    ioContext.operands().pop();
    return theValue;
}

// Rows of a picture, 0 = black: bars, a checkerboard and a diagonal.
std::string pictureRows(int inColumns, int inRows) {
    // Rows are packed eight pixels to a byte and padded to a whole byte: 301 columns take (301 +
    // 7) / 8 = 38 bytes, which leaves three padding bits.
    const int theRowBytes = (inColumns + 7) / 8;
    // Every bit starts as 1, white. The loops clear bits of real columns only, so the padding bits
    // of each row stay 1.
    std::string theRows(static_cast<size_t>(theRowBytes * inRows), '\xFF');
    for (int y = 0; y < inRows; ++y)
        for (int x = 0; x < inColumns; ++x)
            if ((y % 5 == 0 && x > inColumns / 3) || (y % 7 == 3 && (x + y) % 2 == 0) || x == y * 3)
                theRows[static_cast<size_t>(y * theRowBytes + x / 8)] &= static_cast<char>(~(0x80 >> (x % 8)));
    return theRows;
}

// Makes a filter by its factory name and hands it to outFilter, which then owns it. The name must
// be a known one, since the lookup's result is used at once. A parameter error comes back as the
// return value, while an exception passes through and leaves outFilter as it was.
PSError makeFilter(const char* inName, CPSStream& ioSource, const PSObject& inParams, std::unique_ptr<CPSStream>& outFilter) {
    FilterArgs theArgs(ioSource);
    theArgs.params = inParams;
    theArgs.link = ExtLink::No;
    // Starting from null means that a make() which fails without setting the pointer leaves
    // outFilter empty, which WrongParametersAreErrors checks.
    CPSStream* theFilter = nullptr;
    const PSError theError = findFilterKind(inName, false)->make(theArgs, theFilter);
    outFilter.reset(theFilter);
    return theError;
}

std::string encoded(PSContext& ioContext, const std::string& inRows, const PSObject& inParams) {
    // The sink is declared before the encoder that writes into it, so it is destroyed after the
    // encoder.
    TextSink theSink(ioContext, "coded");
    std::unique_ptr<CPSStream> theEncoder;
    EXPECT_EQ(PSError::noerror, makeFilter("CCITTFaxEncode", theSink, inParams, theEncoder));
    theEncoder->write(inRows.data(), inRows.size());
    // The encoder is closed before the sink is emptied, so that whatever it writes at its end is
    // part of the result.
    theEncoder->close();
    return theSink.take();
}

// Decodes through the stream-dictionary factory, by the abbreviation a PDF stream would use.
std::string decoded(PSContext& ioContext, const std::string& inCoded, const PSObject& inParams) {
    StringDataSource theSource(ioContext, reinterpret_cast<const uint8_t*>(inCoded.data()), inCoded.size(),
                               StreamMode::Read, ExtLink::No);
    // theStream is both input and output: it goes in as the source and comes back as the decoder
    // stacked on it.
    CPSStream* theStream = &theSource;
    const PSObject theName = valueOf(ioContext, "/CCF");
    EXPECT_EQ(PSError::noerror, makeDecodeFilter(ioContext, theName, theStream, inParams, ExtLink::No));
    const std::unique_ptr<CPSStream> theDecoder(theStream);
    std::string theOut;
    // 333 is no multiple of the row lengths used here, 38 and 8 bytes, so a full read ends inside
    // a row and the next one has to resume there.
    uint8_t theBuffer[333];
    while (const size_t theCount = theDecoder->readBytes(theBuffer, sizeof theBuffer))
        theOut.append(reinterpret_cast<const char*>(theBuffer), theCount);
    return theOut;
}

TEST(FaxFilter, RowsRoundTripThroughEncodeAndDecode) {
    PSContext theContext;
    const std::string theRows = pictureRows(301, 40);
    // Each parameter set is used for both directions. Together they cover K below, at and above
    // zero, with different end-of-line, alignment and end-of-block settings.
    const struct {
        const char* params;
        bool blackIs1;  // the decoded rows' padding bits are white: 0
    } kCases[] = {
        {"<< /Columns 301 /K -1 >>", false},
        {"<< /Columns 301 /K 0 /EndOfLine true /EncodedByteAlign true >>", false},
        {"<< /Columns 301 /K 3 /BlackIs1 true /EndOfBlock false >>", true},
        {"<< /Columns 301 /K 2 /EndOfLine true /Rows 40 /DamagedRowsBeforeError 2 >>", false},
        {"<< /Columns 301 /K -1 /EncodedByteAlign true /BlackIs1 true >>", true},
    };
    for (const auto& theCase : kCases) {
        const PSObject theParams = valueOf(theContext, theCase.params);
        std::string theExpected = theRows;
        // With BlackIs1 white is 0, so the three padding bits that pictureRows left at 1 come back
        // as 0. The mask F8 clears them in the last byte of every 38-byte row.
        if (theCase.blackIs1)
            for (size_t theEnd = 38; theEnd <= theExpected.size(); theEnd += 38) theExpected[theEnd - 1] &= '\xF8';
        EXPECT_TRUE(decoded(theContext, encoded(theContext, theRows, theParams), theParams) == theExpected) << theCase.params;
    }
}

TEST(FaxFilter, RowsEndTheDataAndAPartialRowIsCompletedWhite) {
    PSContext theContext;
    // 64 columns fill eight bytes exactly, so these rows have no padding bits to adjust.
    const std::string theRows = pictureRows(64, 30);
    const std::string theCoded = encoded(theContext, theRows, valueOf(theContext, "<< /Columns 64 /K -1 >>"));
    // The coded data holds 30 rows, but Rows 10 stops the decoder after 10 * 8 = 80 bytes.
    EXPECT_EQ(decoded(theContext, theCoded, valueOf(theContext, "<< /Columns 64 /K -1 /Rows 10 >>")), theRows.substr(0, 80));

    // Three bytes of a row of eight: the rest is white.
    const std::string theShort = encoded(theContext, std::string("\x00\x0F\xF0", 3), valueOf(theContext, "<< /Columns 64 /K 0 >>"));
    EXPECT_EQ(decoded(theContext, theShort, valueOf(theContext, "<< /Columns 64 /K 0 >>")),
              std::string("\x00\x0F\xF0\xFF\xFF\xFF\xFF\xFF", 8));
}

TEST(FaxFilter, WrongParametersAreErrors) {
    PSContext theContext;
    // 2147483648 is one more than a 32-bit integer holds, so the scanner makes it a real and the
    // error is typecheck, not rangecheck. In the same way /true is a name and not a boolean.
    const struct {
        const char* params;
        PSError error;
    } kCases[] = {
        {"<< /Columns 0 >>", PSError::rangecheck},         {"<< /Columns -8 >>", PSError::rangecheck},
        {"<< /Columns (1728) >>", PSError::typecheck},     {"<< /Columns 2147483648 >>", PSError::typecheck},
        {"<< /K 1.5 >>", PSError::typecheck},              {"<< /Rows -1 >>", PSError::rangecheck},
        {"<< /EndOfLine 1 >>", PSError::typecheck},        {"<< /BlackIs1 /true >>", PSError::typecheck},
        {"<< /DamagedRowsBeforeError -1 >>", PSError::rangecheck},
    };
    // The source is empty, so the errors expected below can come from the parameters alone.
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(""), 0, StreamMode::Read, ExtLink::No);
    for (const auto& theCase : kCases) {
        std::unique_ptr<CPSStream> theFilter;
        EXPECT_EQ(theCase.error, makeFilter("CCITTFaxDecode", theSource, valueOf(theContext, theCase.params), theFilter))
            << theCase.params;
        EXPECT_EQ(theFilter, nullptr);
    }
    // A stream dictionary's filter that cannot be made leaves the source as it was.
    CPSStream* theStream = &theSource;
    // The same Columns 0 gives rangecheck when the filter is made directly, but this factory
    // reports unregistered.
    EXPECT_EQ(PSError::unregistered, makeDecodeFilter(theContext, valueOf(theContext, "/CCITTFaxDecode"), theStream,
                                                      valueOf(theContext, "<< /Columns 0 >>"), ExtLink::No));
    EXPECT_EQ(theStream, &theSource);
}

TEST(FaxFilter, RowsWiderThanTheJobsMemoryAreVMerror) {
    PSContext theContext;
    StringDataSource theSource(theContext, reinterpret_cast<const uint8_t*>(""), 0, StreamMode::Read, ExtLink::No);
    // Taken before any filter exists, as the base for the two comparisons at the end.
    const int64_t theUsed = theContext.memory().used();
    for (const char* theName : {"CCITTFaxDecode", "CCITTFaxEncode"}) {
        std::unique_ptr<CPSStream> theFilter;
        try {
            // The largest 32-bit integer passes the type and range checks, yet one packed row
            // would take 268435456 bytes. The failure therefore arrives as a thrown VMerror and
            // not as a returned code.
            makeFilter(theName, theSource, valueOf(theContext, "<< /Columns 2147483647 >>"), theFilter);
            ADD_FAILURE() << theName << ": no VMerror";
        } catch (const PSException& theError) {
            EXPECT_EQ(theError.code, PSError::VMerror);
        }
    }
    // A filter gives its rows' charge back.
    {
        std::unique_ptr<CPSStream> theFilter;
        ASSERT_EQ(PSError::noerror, makeFilter("CCITTFaxDecode", theSource, valueOf(theContext, "<< /Columns 100000 >>"), theFilter));
        // A packed row of 100000 columns is only 12500 bytes, so this bound expects the filter to
        // be charged for more than one such row.
        EXPECT_GT(theContext.memory().used(), theUsed + 100000);
    }
    // The filter died with the block above. The test asks for less than the bound and not for
    // theUsed itself, which leaves room for other memory still in use.
    EXPECT_LT(theContext.memory().used(), theUsed + 100000);
}

}  // namespace
