/*
 * Collects messages, error codes and descriptive strings about a call that failed, and turns them
 * into one text on request. The Log methods describe the call in strings and keep its non-zero
 * codes, or add a general message when both codes are zero. Strings are context only and do not
 * count as errors. GetText rebuilds mText from this state and returns a pointer into it, so the
 * pointer holds only until the next GetText or Reset or the end of the list.
 */
#include "Utilities/Errors/ErrorList.h"

#include "Utilities/Errors/ComError.h"
#include "platform/kernel/Win32Error.h"

#include <atomic>
#include <string_view>

namespace {

constexpr int32_t kMaxItems = 20;

// Null until SetGLUErrorString installs a procedure; AppendGLError then leaves the description
// empty.
std::atomic<GLUErrorStringProc> gGLUErrorString{nullptr};

struct CodeSentence {
    int32_t code;
    const char* sentence;
};

// The texts continue "A QuickTime error occurred indicating that ", so a new one should be a
// clause that starts in lower case. Find does not rely on the order of the codes.
constexpr CodeSentence kQTSentences[] = {
    {-2147450879, "the Component was bad"},
    {-2147450878, "the Component was asked to perform a task it cannot do"},
    {-8969, "the compressed data contained inconsistencies"},
    {-5000, "security denied access"},
    {-3000, "it was asked to use a Component that does not exist"},
    {-2159, "there was an XML application error"},
    {-2158, "there was an XML parse error"},
    {-2157, "an action was not handled"},
    {-2149, "there was not enough data"},
    {-2148, "there was an FTP URL error"},
    {-2147, "the FTP server disconnected"},
    {-2146, "there was no FTP password"},
    {-2145, "the FTP server required a password"},
    {-2144, "there was a bad name list error"},
    {-2143, "there was no FTP net driver"},
    {-2142, "the FTP filename caused an error"},
    {-2141, "the FTP permissions denied access"},
    {-2140, "the FTP quota was exceeded"},
    {-2139, "the FTP directory was not found"},
    {-2138, "there was an FTP connection error"},
    {-2137, "there was an FTP server error"},
    {-2136, "the FTP password was not recognised"},
    {-2135, "the FTP user was not recognised"},
    {-2134, "there was an FTP shutdown"},
    {-2133, "there was an FTP protocol error"},
    {-2132, "there was a re-direction error"},
    {-2131, "there was an HTTP URL error"},
    {-2130, "there was no HTTP net driver"},
    {-2129, "there was an HTTP protocol error"},
    {-2127, "the network was already allocated"},
    {-2054, "there was no video track in the movie"},
    {-2048, "no movie was found"},
    {-2004, "it could not open the graphics importer it found"},
    {-2003, "it does not support this type of image"},
    {-2001, "it could not get an image description - the image file was probably corrupt"},
    {-2000, "it could not get data from the given reference - eg the source file did not exist"},
    {-199, "a resource file was corrupt"},
    {-193, "a resource file was not found"},
    {-192, "a resource was not found in its file"},
    {-108, "there was not enough memory"},
    {-54, "an attempt was made to open a locked file for writing"},
    {-50, "the parameters given were incorrect"},
    {-48, "a file or folder with the specified name already exists."},
    {-47, "the file was busy"},
    {-43, "the file was not found"},
    {-39, "not enough data was found"},
    {-37, "a file name was incorrect or bad"},
    {-36, "a file read/write error occured"},
    {-34, "the disk was full."},
    {-23, "the file was open"},
};

// Codes not listed here get the system's own message in AppendWinError.
constexpr CodeSentence kWinSentences[] = {
    {2, "a file could not be found"},
    {3, "a file path could not be found"},
    {8, "there was not enough memory"},
    {14, "there was not enough memory"},
    {15, "the drive did not exist"},
};

// Searched before the GLU procedure is asked, so a code listed here does not reach it.
constexpr CodeSentence kGLSentences[] = {
    {1280, "an incorrect value was given"},
    {1281, "a value was too big or too small"},
    {1282, "an operation was impossible to perform"},
    {1283, "too many operations were requested"},
    {1284, "an internal error caused a stack underflow"},
    {1285, "there was not enough memory to complete the operation"},
};

// The code is taken as 64 bits so that signed and unsigned callers both compare by value: an
// OpenGL code of 0xFFFFFFFF stays 4294967295 and cannot match an entry of -1.
template <size_t N>
const char* Find(const CodeSentence (&inTable)[N], int64_t inCode) {
    for (const CodeSentence& theEntry : inTable) {
        if (theEntry.code == inCode) return theEntry.sentence;
    }
    return nullptr;
}

// The C locale's classes, whatever the process locale.
bool IsPunctuationOrSpace(unsigned char inChar) {
    // The range from tab to carriage return covers the five control characters that count as
    // space. Bytes of 0x80 and above are neither space nor punctuation, so a message ending in one
    // gets a period.
    bool theSpace = inChar == ' ' || (inChar >= '\t' && inChar <= '\r');
    bool thePunctuation = inChar > ' ' && inChar < 0x7F &&
                          !((inChar >= '0' && inChar <= '9') || (inChar >= 'A' && inChar <= 'Z') ||
                            (inChar >= 'a' && inChar <= 'z'));
    return theSpace || thePunctuation;
}

const char* OrEmpty(const char* inText) { return inText ? inText : ""; }

// Appends one item to a blank-separated list, with the limit text behind every item past the 20th.
void AppendItem(int32_t& ioCount, std::string& ioList, const char* inText, bool inIsError) {
    // Running out of memory here must not replace the error being recorded, so the exception ends
    // here and the text may be incomplete.
    try {
        // Counted before anything is appended, so HasErrors answers true even when the text of an
        // error could not be stored.
        int32_t theBefore = ioCount++;
        // Depends on the count, not on the text, so an empty or null item still adds its blank.
        if (theBefore > 0) ioList += ' ';
        std::string_view theText = OrEmpty(inText);
        ioList += theText;
        // "Disk full" becomes "Disk full.", while "Disk full!" stays as it is.
        if (inIsError && !theText.empty() && !IsPunctuationOrSpace(static_cast<unsigned char>(theText.back())))
            ioList += '.';
        // The limit does not drop items: the 21st is appended with this text behind it, and so is
        // the 22nd.
        if (ioCount > kMaxItems) ioList += inIsError ? "Too many errors." : "Too many strings.";
    } catch (...) {
    }
}

}  // namespace

void ErrorList::AddString(const char* inText) { AppendItem(mStringCount, mStrings, inText, false); }

void ErrorList::AddError(const char* inText) { AppendItem(mErrorCount, mErrors, inText, true); }

void ErrorList::AddErrorsOf(const ErrorList& inOther) {
    // The other list's messages come in as one item, so they raise the count by one however many
    // they were. Its strings are not taken over.
    if (inOther.mErrorCount != 0) AddError(inOther.mErrors.c_str());
    // From here on a value set in the other list replaces this one's, and an unset value leaves it
    // alone.
    if (inOther.mQTError != 0) mQTError = inOther.mQTError;
    if (inOther.mWinError != 0) mWinError = inOther.mWinError;
    if (inOther.mWinError2 != 0) mWinError2 = inOther.mWinError2;
    if (inOther.mGLError != 0) mGLError = inOther.mGLError;
    if (inOther.mStatus != S_OK) mStatus = inOther.mStatus;
}

// S_OK is stored too and so clears an earlier status.
void ErrorList::SetStatus(HRESULT inStatus) { mStatus = inStatus; }

void ErrorList::LogCodes(int32_t inQTError, int32_t inWinError, const char* inError) {
    if (inQTError != 0) mQTError = inQTError;
    if (inWinError != 0) mWinError = inWinError;
    // With no code to keep, the message makes sure that HasErrors answers true after a Log call.
    if (inQTError == 0 && inWinError == 0) AddError(inError);
}

void ErrorList::LogSet(const char* inName, const char* inValue, int32_t inQTError, int32_t inWinError) {
    AddString("Set");
    AddString(inName);
    // The item's own blanks come on top of the separators: a name of Width and a value of 5 give
    // "Set Width  =  5", with two blanks on each side of the sign.
    AddString(" = ");
    AddString(inValue);
    LogCodes(inQTError, inWinError, "Unable to set property");
}

void ErrorList::LogGet(const char* inName, int32_t inQTError, int32_t inWinError) {
    AddString("Get");
    AddString(inName);
    LogCodes(inQTError, inWinError, "Unable to get property");
}

void ErrorList::LogDo(const char* inOperation, const char* inDetail, int32_t inQTError, int32_t inWinError) {
    AddString("Do");
    AddString(inOperation);
    AddString(inDetail);
    LogCodes(inQTError, inWinError, "Unable to complete the operation");
}

void ErrorList::Reset(KeepStrings inKeepStrings) {
    mErrorCount = 0;
    mQTError = mWinError = mWinError2 = 0;
    mGLError = 0;
    mStatus = S_OK;
    mErrors.clear();
    mText.clear();
    // Keeping the strings lets the description of the current call survive while its errors are
    // cleared.
    if (inKeepStrings == KeepStrings::No) {
        mStringCount = 0;
        mStrings.clear();
    }
}

bool ErrorList::HasErrors() const {
    return mErrorCount != 0 || mQTError != 0 || mWinError != 0 || mWinError2 != 0 || mGLError != 0 || mStatus != S_OK;
}

void ErrorList::AppendQTError(int32_t inCode) {
    // Zero means no error, which lets GetText call the Append methods without testing the codes
    // first.
    if (inCode == 0) return;
    std::string theNumber = std::to_string(inCode);
    if (const char* theSentence = Find(kQTSentences, inCode))
        mText += std::string("A QuickTime error occurred indicating that ") + theSentence + " (" + theNumber + ").\n";
    else
        mText += "A QuickTime error of type " + theNumber + " occurred. Please consult the Apple web site for details.\n";
}

void ErrorList::AppendWinError(int32_t inCode) {
    if (inCode == 0) return;
    std::string theNumber = std::to_string(inCode);
    if (const char* theSentence = Find(kWinSentences, inCode)) {
        mText += std::string("A Windows error occurred that indicates that ") + theSentence + " (" + theNumber + ").\n";
        return;
    }
    // The system's text comes as the system gives it: a sentence ended by a carriage return and line feed.
    mText += "Windows error " + theNumber + ". ";
    if (const char* theMessage = SystemMessageText(inCode)) {
        mText += theMessage;
        // The line feed at the end is what GetText looks for when it separates the strings.
        // Without a system message the text ends in ". " instead.
        mText += "\r\n";
    }
}

void ErrorList::AppendGLError(uint32_t inCode) {
    if (inCode == 0) return;
    std::string theNumber = std::to_string(inCode);
    if (const char* theSentence = Find(kGLSentences, inCode)) {
        mText += std::string("An OpenGL error occurred that indicates that ") + theSentence + " (" + theNumber + ").\n";
        return;
    }
    // Loaded once, so the pointer tested is the one called even if another thread replaces it.
    GLUErrorStringProc theProc = gGLUErrorString.load();
    const char* theGLUText = theProc ? theProc(inCode) : nullptr;
    mText += std::string("An OpenGL error - ") + OrEmpty(theGLUText) + " - (" + theNumber + ") occurred.\n";
}

const char* ErrorList::GetText() {
    // If memory runs out, the caller gets whatever part of the text was built.
    try {
        if (!HasErrors()) {
            mText = "No errors occurred";
            return mText.c_str();
        }
        // A status takes precedence: its sentence is the whole answer, and the messages, codes and
        // strings are left out.
        if (mStatus != S_OK) {
            mText = StatusSentence(mStatus);
            return mText.c_str();
        }
        mText.clear();
        if (mErrorCount != 0) {
            mText += mErrors;
            mText += '\n';
        }
        AppendQTError(mQTError);
        AppendWinError(mWinError);
        AppendWinError(mWinError2);
        AppendGLError(mGLError);
        if (mStringCount != 0) {
            // Leaves one blank line before the strings: text that already ends its line needs one
            // more line feed, other text needs two.
            mText += (!mText.empty() && mText.back() == '\n') ? "\n" : "\n\n";
            mText += mStrings;
        }
    } catch (...) {
    }
    return mText.c_str();
}

// The message comes back as the same pointer, null included.
const char* GetLastErrorText(const char* inMessage) { return inMessage; }

// Storing null removes the procedure.
void SetGLUErrorString(GLUErrorStringProc inProc) { gGLUErrorString.store(inProc); }
