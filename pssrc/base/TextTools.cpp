/*
 * Splits text by writing zero bytes over separators and quotes and handing out pointers between
 * them, so nothing is allocated and the buffer's text is changed.
 */
#include "pssrc/base/TextTools.h"

namespace {

constexpr uint16_t kSeparator = 0x20;

}  // namespace

int splitTokens(const uint16_t* inClassTable, char* ioBuf, int inLen, char** outWords, int inMax) {
    int theCount = 0;
    bool theInWord = false;
    for (int i = 0; i < inLen && ioBuf[i] != 0 && theCount < inMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(ioBuf[i]);
        // A quote also ends a plain word before it: ab"c d" gives ab and c d.
        if (c == '"') {
            if (theInWord) theInWord = false;
            ioBuf[i] = 0;
            outWords[theCount++] = ioBuf + i + 1;
            int j = i + 1;
            while (j < inLen && ioBuf[j] != '"') ++j;
            if (j < inLen) {
                ioBuf[j] = 0;
                i = j;
            } else {
                // No closing quote: the last byte is given up for the zero, and the word takes all
                // before it.
                ioBuf[inLen - 1] = 0;
                break;
            }
        } else if (inClassTable[c] & kSeparator) {
            if (theInWord) ioBuf[i] = 0;
            theInWord = false;
        } else if (!theInWord) {
            theInWord = true;
            outWords[theCount++] = ioBuf + i;
        }
    }
    return theCount;
}

int splitQuoted(char* ioBuf, int inLen, char** outStrings, int inMax) {
    int theCount = 0;
    bool theInside = false;
    for (int i = 0; i < inLen && ioBuf[i] != 0; ++i) {
        if (ioBuf[i] != '"') continue;
        theInside = !theInside;
        if (theInside) {
            // Strings past inMax are neither stored nor counted, though their closing quotes still
            // become zeros.
            if (theCount < inMax) outStrings[theCount++] = ioBuf + i + 1;
        } else {
            ioBuf[i] = 0;
        }
    }
    return theCount;
}

void strLower(char* ioText) {
    for (; *ioText; ++ioText) {
        // Bytes outside A to Z, accented letters included, stay as they are.
        if (*ioText >= 'A' && *ioText <= 'Z') *ioText = static_cast<char>(*ioText - 'A' + 'a');
    }
}
