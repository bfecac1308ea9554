// GdiDraw.h: DrawTextEx, GDI's text layout in a rectangle.
#include "platform/gdi/GdiDraw.h"

#include "platform/gdi/GdiError.h"
#include "platform/gdi/GdiTextEngine.h"

#include <algorithm>
#include <vector>

namespace platform::gdi {
namespace {

// One laid-out line as indexes into the caller's text. When "ab  cd" wraps at its spaces, the
// first line has first 0, end 2 and next 4, and its width covers "ab" alone.
struct Line {
    int32_t first = 0;  // the characters shown: [first, end)
    int32_t end = 0;
    int32_t next = 0;   // where the next line starts (after spaces and the line end)
    int64_t width = 0;
};

// Wrapping happens at these two characters; a no-break space is not among them, so the words
// around it stay together.
bool IsBreakSpace(char16_t c) { return c == u' ' || c == u'\t'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Splits a text into lines. DrawTextEx calls Next from line to line, then uses Advance and Hidden
// again while drawing, so drawn positions agree with measured ones. The text and the advances are
// borrowed and must outlive the object.
class Layout {
public:
    Layout(const char16_t* inText, int32_t inCount, uint32_t inFormat, const std::vector<int32_t>& inAdvances,
           int32_t inTabWidth, int64_t inLineWidth)
        : mText(inText), mCount(inCount), mFormat(inFormat), mAdvances(inAdvances), mTabWidth(inTabWidth),
          mLineWidth(inLineWidth) {}

    // The advance of character i at pen position inX within its line.
    int64_t Advance(int32_t i, int64_t inX) const {
        char16_t c = mText[i];
        // A tab reaches the next stop strictly beyond the pen. With stops 40 apart, a pen at 50
        // advances (1 + 1) * 40 - 50 = 30, and a pen exactly at 40 advances a full 40.
        if (c == u'\t' && (mFormat & DT_EXPANDTABS) && mTabWidth > 0) return (inX / mTabWidth + 1) * mTabWidth - inX;
        if (IsLineEnd(c) || Hidden(i)) return 0;
        return mAdvances[size_t(i)];
    }
    // A prefix character that is not shown ("&x" shows x, "&&" one &).
    bool Hidden(int32_t i) const {
        if (mFormat & DT_NOPREFIX || mText[i] != u'&') return false;
        // The parity of the ampersand run ending at i decides. In "&&x" the first has a run of 1
        // and is hidden, the second a run of 2 and is shown.
        int32_t theRun = 0;
        for (int32_t k = i; k >= 0 && mText[k] == u'&'; --k) ++theRun;
        return theRun % 2 == 1;
    }

    // Takes characters until a line end, a wrap or the end of the text. A word wider than the line
    // runs past the edge and wraps at its next space, unless DT_EDITCONTROL allows a cut inside
    // it.
    Line Next(int32_t inStart) const {
        Line theLine{inStart, inStart, inStart, 0};
        const bool theWrap = (mFormat & DT_WORDBREAK) && !(mFormat & DT_SINGLELINE);
        int64_t x = 0;
        int32_t theLastBreak = -1;  // the first space of the last run of spaces after content
        int64_t theWidthAtBreak = 0;
        int32_t i = inStart;
        for (; i < mCount; ++i) {
            char16_t c = mText[i];
            if (IsLineEnd(c) && !(mFormat & DT_SINGLELINE)) {
                theLine.end = i;
                theLine.width = x;
                // A carriage return with its line feed counts as one line end: for a pair at 5 and
                // 6 the next line starts at 7, for a lone one at 5 it starts at 6.
                theLine.next = i + 1 + (c == u'\r' && i + 1 < mCount && mText[i + 1] == u'\n');
                return Trim(theLine);
            }
            int64_t a = Advance(i, x);
            // Spaces never cause a wrap and may hang over the edge. Requiring i beyond inStart
            // puts at least one character on the line, so the caller's loop moves forward even at
            // zero width.
            if (theWrap && x + a > mLineWidth && !IsBreakSpace(c) && i > inStart) {
                // With advances of 10 and a line width of 45, the d of "abc def" would reach 50.
                // The line goes back to the space at 3 with width 30, and the next one starts at
                // 4.
                if (theLastBreak > inStart) {
                    theLine.end = theLastBreak;
                    theLine.width = theWidthAtBreak;
                    int32_t n = theLastBreak;
                    while (n < mCount && IsBreakSpace(mText[n])) ++n;
                    theLine.next = n;
                    return theLine;
                }
                if (mFormat & DT_EDITCONTROL) {
                    theLine.end = theLine.next = i;
                    theLine.width = x;
                    return theLine;
                }
            }
            // Recording just the first space of a run keeps the whole run out of the width. Spaces
            // that open the line follow no content and give no break.
            if (IsBreakSpace(c) && i > inStart && !IsBreakSpace(mText[i - 1])) {
                theLastBreak = i;
                theWidthAtBreak = x;
            }
            x += a;
        }
        theLine.end = theLine.next = i;
        theLine.width = x;
        return Trim(theLine);
    }

private:
    // Drops trailing spaces from what a wrapped line shows.
    Line Trim(Line inLine) const {
        if (!(mFormat & DT_WORDBREAK)) return inLine;
        // Trimming stops at a tab: an expanded tab's width came from the pen position, so
        // mAdvances could not take it off again.
        while (inLine.end > inLine.first && mText[inLine.end - 1] == u' ') {
            --inLine.end;
            inLine.width -= mAdvances[size_t(inLine.end)];
        }
        return inLine;
    }

    const char16_t* mText;
    int32_t mCount;
    uint32_t mFormat;
    const std::vector<int32_t>& mAdvances;
    int32_t mTabWidth;
    int64_t mLineWidth;
};

}  // namespace

int32_t DrawTextEx(HDC inDC, const char16_t* inText, int32_t inCount, RECT& ioRect, uint32_t inFormat,
                   DRAWTEXTPARAMS* ioParams) {
    // A count of -1 asks for the length up to the terminating zero. A null text is accepted only
    // with a count of 0.
    if (inCount == -1 && inText != nullptr) inCount = int32_t(std::char_traits<char16_t>::length(inText));
    if (inCount < 0 || inCount > kMaxDrawTextLength || (inText == nullptr && inCount > 0)) {
        SetLastGdiError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return GuardedCall(0, [&]() -> int32_t {
        std::vector<int32_t> theAdvances;
        TEXTMETRIC tm;
        if (!MeasureText(inDC, inText, inCount, theAdvances, tm)) return 0;
        const int32_t theLeftMargin = ioParams ? ioParams->iLeftMargin : 0;
        const int32_t theRightMargin = ioParams ? ioParams->iRightMargin : 0;
        int32_t theTabLength = ioParams ? ioParams->iTabLength : 8;
        // Without a parameter record, DT_TABSTOP carries the tab length in bits 8 to 15 of the
        // format.
        if (!ioParams && (inFormat & DT_TABSTOP)) theTabLength = int32_t(inFormat >> 8 & 0xFF);
        // Those bits are also format flags and have to be cleared once read: a tab length of 4 is
        // 0x400, which would otherwise be taken for DT_CALCRECT.
        const uint32_t theFormat = (!ioParams && (inFormat & DT_TABSTOP)) ? inFormat & 0xFFFF00FFu : inFormat;
        const int32_t theTabWidth = std::max(0, theTabLength) * tm.tmAveCharWidth;
        // Computed in 64 bits because the edges of an extreme rectangle differ by more than an
        // int32_t can hold.
        const int64_t theLineWidth = int64_t(ioRect.right) - ioRect.left - theLeftMargin - theRightMargin;
        const int32_t theLineHeight = tm.tmHeight + ((theFormat & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
        Layout theLayout(inText, inCount, theFormat, theAdvances, theTabWidth, theLineWidth);

        std::vector<Line> theLines;
        // An empty text still yields one line, so it has a height. A line end that closes the text
        // adds no further line.
        for (int32_t i = 0;;) {
            Line theLine = theLayout.Next(i);
            theLines.push_back(theLine);
            if (theLine.next <= i || theLine.next >= inCount) break;
            i = theLine.next;
        }
        const int64_t theHeight = int64_t(theLines.size()) * theLineHeight;
        int64_t theTop = ioRect.top;
        if (theFormat & DT_SINGLELINE) {
            if (theFormat & DT_VCENTER) theTop = ioRect.top + (int64_t(ioRect.bottom) - ioRect.top - theLineHeight) / 2;
            else if (theFormat & DT_BOTTOM) theTop = int64_t(ioRect.bottom) - theLineHeight;
        }

        // Measuring only: the right and bottom edges are moved to fit the text, left and top stay,
        // and nothing is drawn.
        if (theFormat & DT_CALCRECT) {
            int64_t theWidest = 0;
            for (const Line& l : theLines) theWidest = std::max(theWidest, l.width);
            ioRect.right = int32_t(std::clamp<int64_t>(ioRect.left + theLeftMargin + theWidest + theRightMargin,
                                                       INT32_MIN, INT32_MAX));
            ioRect.bottom = int32_t(std::clamp<int64_t>(theTop + theHeight, INT32_MIN, INT32_MAX));
            if (ioParams) ioParams->uiLengthDrawn = uint32_t(inCount);
            return int32_t(std::min<int64_t>(theHeight, INT32_MAX));
        }

        const bool theClip = !(theFormat & DT_NOCLIP);
        uint32_t theDrawn = 0;
        std::u16string theShown;
        std::vector<int32_t> theDx;
        for (size_t k = 0; k < theLines.size(); ++k) {
            const Line& l = theLines[k];
            const int64_t y = theTop + int64_t(k) * theLineHeight;
            // An edit control shows no partly visible last line. Stopping here, before theDrawn is
            // updated, keeps the reported length at the last line that was drawn.
            if ((theFormat & DT_EDITCONTROL) && theClip && !(theFormat & DT_SINGLELINE) && y + theLineHeight > ioRect.bottom)
                break;
            theDrawn = uint32_t(l.next);
            int64_t x = int64_t(ioRect.left) + theLeftMargin;
            // A line wider than the room has negative slack, so centred text hangs over both sides
            // and right-aligned text over the left one.
            if (theFormat & DT_CENTER) x += (theLineWidth - l.width) / 2;
            else if (theFormat & DT_RIGHT) x += theLineWidth - l.width;
            theShown.clear();
            theDx.clear();
            int64_t thePen = 0;
            for (int32_t i = l.first; i < l.end; ++i) {
                // The pen restarts at 0 for each line, as it does in Next, so tabs come out at the
                // width that was measured.
                int64_t a = theLayout.Advance(i, thePen);
                thePen += a;
                if (theLayout.Hidden(i)) {
                    if (!theDx.empty()) theDx.back() += int32_t(a);
                    continue;
                }
                // Control characters are drawn as spaces but keep their own advance, which is how
                // an expanded tab becomes a gap of the right size.
                theShown.push_back(inText[i] < 0x20 ? u' ' : inText[i]);
                theDx.push_back(int32_t(a));
            }
            if (theShown.empty()) continue;
            // A line whose position does not fit in 32 bits is skipped, since the casts below
            // would wrap it to a wrong place.
            if (y > INT32_MAX || y < INT32_MIN || x > INT32_MAX || x < INT32_MIN) continue;
            if (!TextRun(inDC, int32_t(x), int32_t(y), theClip ? ETO_CLIPPED : 0, &ioRect, theShown.data(),
                         int32_t(theShown.size()), theDx.data(), true, TA_LEFT | TA_TOP))
                return 0;
        }
        if (ioParams) ioParams->uiLengthDrawn = theDrawn;
        // The answer is at least 1, because 0 means failure.
        return int32_t(std::min<int64_t>(std::max<int64_t>(theHeight, 1), INT32_MAX));
    });
}

}  // namespace platform::gdi
