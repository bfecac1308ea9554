// The glyph cache: keys by glyph and scale (not translation), fonts without identity never cached,
// least-recently-used eviction at the capacity with the byte totals following, growth keeping entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "pssrc/core/PSContext.h"
#include "pssrc/font/FontCache.h"
#include "pssrc/geom/Bezier3.h"
#include "pssrc/geom/PSPath.h"
#include "pssrc/geom/PathSeg.h"

namespace {

// A selector by glyph index. The font id defaults to 7 because an entry under font id 0 is never
// found again, which FontWithoutIdentityIsNeverFound relies on.
GlyphSelector glyph(int32_t inIndex, int32_t inFont = 7) {
    GlyphSelector theGlyph;
    theGlyph.kind = GlyphSelector::kIndex;
    theGlyph.value = inIndex;
    theGlyph.fontId = inFont;
    return theGlyph;
}

// The byte count is set by hand and has nothing to do with the outline's real size, so a test can
// work out bytesInUse in advance. The pointer comes back raw; tests that go on using the item
// after insert hold it in a Ref.
GlyphItem* item(PSContext& ioContext, int32_t inBytes) {
    auto* theItem = new GlyphItem(&ioContext);
    theItem->bytes = inBytes;
    return theItem;
}

// A uniform scale with y turned over, as on a device whose y runs down. setFlags() comes after the
// six values are in place, since it has to judge the finished matrix.
QPSMatrix scaleAt(double inScale, double inX, double inY) {
    QPSMatrix theMatrix(inScale, 0.0, 0.0, -inScale, inX, inY, 0);
    theMatrix.setFlags();
    return theMatrix;
}

TEST(FontCache, FindsByGlyphAndScaleNotTranslation) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.insert(glyph(1), scaleAt(12, 10, 20), *item(theContext, 100));
    EXPECT_NE(theCache.find(glyph(1), scaleAt(12, 300, 400)), nullptr);
    EXPECT_EQ(theCache.find(glyph(1), scaleAt(13, 10, 20)), nullptr);
    EXPECT_EQ(theCache.find(glyph(2), scaleAt(12, 10, 20)), nullptr);
    // The same glyph index under font id 8 misses: the font's identity is part of the key.
    EXPECT_EQ(theCache.find(glyph(1, 8), scaleAt(12, 10, 20)), nullptr);
    // A quarter turn at the same size 12, with the scale in the off-diagonal terms. It must miss,
    // or a turned glyph would be drawn with the upright one's outline.
    QPSMatrix theTurned(0.0, 12.0, -12.0, 0.0, 10, 20, 0);
    theTurned.setFlags();
    EXPECT_EQ(theCache.find(glyph(1), theTurned), nullptr);
    // The four misses above must not have left entries behind.
    EXPECT_EQ(theCache.entries(), 1);
}

TEST(FontCache, FontWithoutIdentityIsNeverFound) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.insert(glyph(1, 0), scaleAt(12, 0, 0), *item(theContext, 100));
    EXPECT_EQ(theCache.find(glyph(1, 0), scaleAt(12, 0, 0)), nullptr);
}

TEST(FontCache, EvictsTheLeastRecentlyUsedAtCapacity) {
    PSContext theContext;
    // Taken by reference: the cache is built on this same object, so the byte totals read below
    // are the ones it keeps.
    FontCacheParams& theParams = theContext.fontCacheParams();
    FontCache theCache(theParams);
    theCache.setCapacity(3);
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    theCache.insert(glyph(1), theMatrix, *item(theContext, 100));
    theCache.insert(glyph(2), theMatrix, *item(theContext, 200));
    theCache.insert(glyph(3), theMatrix, *item(theContext, 300));
    EXPECT_EQ(theParams.bytesInUse, 600);
    ASSERT_NE(theCache.find(glyph(1), theMatrix), nullptr);  // 2 is now the least recently used
    // The fourth entry in three slots forces one eviction. The find above refreshed glyph 1, so
    // glyph 2 has to go although glyph 1 was entered first.
    theCache.insert(glyph(4), theMatrix, *item(theContext, 50));
    EXPECT_EQ(theCache.find(glyph(2), theMatrix), nullptr);
    for (const int32_t theKept : {1, 3, 4}) EXPECT_NE(theCache.find(glyph(theKept), theMatrix), nullptr) << theKept;
    // 600 less the 200 of the evicted glyph 2, plus the 50 of glyph 4.
    EXPECT_EQ(theParams.bytesInUse, 450);
    EXPECT_EQ(theCache.entries(), 3);
}

// A long run of hits and misses (hits far outnumbering the slots) evicts exactly what a scan of the
// slots for the oldest use would: a few glyphs at one size, and many glyphs at three sizes each, whose
// entries share their glyph's place in the index and leave it in every order.
TEST(FontCache, EvictionFollowsUseOverLongRuns) {
    struct Run {
        int32_t glyphs, sizes, capacity, steps;
    };
    // Both runs have more keys than slots, 9 for 5 and 60 * 3 = 180 for 40, so evictions go on to
    // the end.
    for (const Run theRun : {Run{9, 1, 5, 2000}, Run{60, 3, 40, 20000}}) {
        SCOPED_TRACE(testing::Message() << theRun.glyphs << " glyphs at " << theRun.sizes << " sizes");
        PSContext theContext;
        FontCache theCache(theContext.fontCacheParams());
        theCache.setCapacity(theRun.capacity);
        std::vector<std::pair<int32_t, int>> theModel;  // glyph and size, last use
        int theClock = 0;
        uint32_t theSeed = 12345;
        for (int theStep = 0; theStep < theRun.steps; ++theStep) {
            // A linear congruential generator with a fixed seed, so a failing step can be
            // repeated. Unsigned arithmetic wraps without undefined behaviour, and the key is
            // drawn from the upper half because the low bits of such a generator repeat after
            // short periods.
            theSeed = theSeed * 1103515245u + 12345u;
            const int32_t theKey = static_cast<int32_t>((theSeed >> 16) % uint32_t(theRun.glyphs * theRun.sizes));
            // One key packs glyph and size. With three sizes, key 125 is glyph 41 at scale 10 + 2
            // = 12; keys 123 and 124 are the same glyph at scales 10 and 11.
            const int32_t theGlyph = theKey / theRun.sizes;
            const QPSMatrix theMatrix = scaleAt(10 + theKey % theRun.sizes, 0, 0);
            const auto theKept = std::find_if(theModel.begin(), theModel.end(),
                                              [&](const auto& inEntry) { return inEntry.first == theKey; });
            GlyphItem* theFound = theCache.find(glyph(theGlyph), theMatrix);
            // Cache and model must agree at each step, so a wrong eviction shows up when its key
            // is next asked for, before the two drift further apart.
            ASSERT_EQ(theFound != nullptr, theKept != theModel.end()) << "step " << theStep << " key " << theKey;
            if (theFound) {
                // A hit counts as a use in the model, as it does in the cache.
                theKept->second = ++theClock;
                continue;
            }
            // The model makes room only when it is full, by a plain scan for the smallest last
            // use. The clock rises with each use, so no two entries tie and the victim is never in
            // doubt.
            if (int32_t(theModel.size()) == theRun.capacity) {
                theModel.erase(std::min_element(theModel.begin(), theModel.end(),
                                                [](const auto& a, const auto& b) { return a.second < b.second; }));
            }
            theModel.emplace_back(theKey, ++theClock);
            theCache.insert(glyph(theGlyph), theMatrix, *item(theContext, 10));
        }
    }
}

TEST(FontCache, GrowingKeepsEveryEntry) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    // These go in under the capacity the context's parameters give; the count of 3001 at the end
    // shows that none of them was evicted, before or after growing.
    for (int32_t i = 0; i < 3000; ++i) theCache.insert(glyph(i), theMatrix, *item(theContext, 10));
    theCache.setCapacity(20000);
    // Looks up 28 glyphs spread over the range, from 0 to 2997.
    for (int32_t i = 0; i < 3000; i += 111) EXPECT_NE(theCache.find(glyph(i), theMatrix), nullptr) << i;
    // A new glyph after growing shows that the enlarged cache still takes entries.
    theCache.insert(glyph(5000), theMatrix, *item(theContext, 10));
    EXPECT_EQ(theCache.entries(), 3001);
}

// Two path trees alike value for value: kinds, flags, boxes, points and curve extent caches.
void expectSamePath(const SubPath& inA, const SubPath& inB) {
    // Must hold before the loop below, which stops on the first list's end only and would
    // otherwise run off a shorter second list.
    ASSERT_EQ(inA.elems.count, inB.elems.count);
    EXPECT_EQ(inA.flags, inB.flags);
    EXPECT_EQ(inA.value, inB.value);
    EXPECT_EQ(inA.box.valid, inB.box.valid);
    if (inA.box.valid) {
        EXPECT_EQ(inA.box.x0, inB.box.x0);
        EXPECT_EQ(inA.box.y1, inB.box.y1);
    }
    for (const ListElem *a = inA.elems.head, *b = inB.elems.head; a; a = a->next, b = b->next) {
        const auto& theA = *static_cast<const PathElem*>(a);
        const auto& theB = *static_cast<const PathElem*>(b);
        // The static casts below rest on this: theB is cast by theA's kind.
        ASSERT_EQ(theA.kind, theB.kind);
        EXPECT_EQ(theA.flags, theB.flags);
        if (theA.kind == kSubPath) {
            expectSamePath(static_cast<const SubPath&>(theA), static_cast<const SubPath&>(theB));
        } else if (theA.kind == kBezier3) {
            const auto &c = static_cast<const Bezier3&>(theA), &d = static_cast<const Bezier3&>(theB);
            for (int i = 0; i < 2; ++i) {
                // Exact comparison on purpose: a stored form that rounded the coordinates would
                // fail here.
                EXPECT_EQ(c.p0[i], d.p0[i]);
                EXPECT_EQ(c.p1[i], d.p1[i]);
                EXPECT_EQ(c.p2[i], d.p2[i]);
                EXPECT_EQ(c.p3[i], d.p3[i]);
            }
            for (int i = 0; i < 4; ++i) EXPECT_EQ(c.cache[i], d.cache[i]);
        } else {
            // Elements of other kinds are compared by their end point alone.
            QPSPnt p, q;
            theA.endPt(&p);
            theB.endPt(&q);
            EXPECT_EQ(p.x, q.x);
            EXPECT_EQ(p.y, q.y);
        }
    }
}

// The cache keeps an entered glyph's outline in its own form: what it gives back is the outline the
// glyph was entered with, closed and open subpaths, curves with their extents worked out, boxes.
TEST(FontCache, GivesBackTheOutlineAsEntered) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    PSPath thePath(&theContext);
    // Rows for moveto, lineto and curveto; the first two use only their leading pair. Values such
    // as 0.1 and -1/3 have no exact binary form, so any loss of precision would show.
    const double thePoints[][6] = {{0.1, 0.2}, {10.3, 0.25}, {10.5, 7, 3.75, 12.125, -1.0 / 3, 5}};
    thePath.moveto(thePoints[0]);
    thePath.lineto(thePoints[1]);
    thePath.curveto(thePoints[2]);
    thePath.closepath();
    thePath.moveto(thePoints[1]);
    thePath.curveto(thePoints[2]);
    // The second subpath is left open, so its last element is the curve itself and the cast holds.
    auto* theCurve = static_cast<Bezier3*>(static_cast<SubPath*>(thePath.root->elems.tail)->elems.tail);
    // Extents and boxes are worked out before the outline is copied into the item, so that the
    // cache receives them already filled in and has to give them back.
    theCurve->tightExtent(1, 0);
    static_cast<SubPath*>(thePath.root->elems.head)->bbox();
    thePath.root->box = thePath.bbox();
    thePath.root->value = 3;
    Ref<GlyphItem> theItem(item(theContext, 100));
    theItem->outline.elems.copy(thePath.root->elems);
    theItem->outline.flags = thePath.root->flags;
    theItem->outline.value = thePath.root->value;
    theItem->outline.box = thePath.root->box;
    theCache.insert(glyph(1), scaleAt(12, 0, 0), *theItem);
    // Read twice: giving the outline back must not use up or change what the cache keeps.
    for (int theTime = 0; theTime < 2; ++theTime) {
        SubPath theCopy(&theContext);
        theCache.find(glyph(1), scaleAt(12, 0, 0))->copyOutline(theCopy);
        expectSamePath(theCopy, *thePath.root);
    }
}

// An outline holding elements of other kinds stays as it was made, and is given back the same.
TEST(FontCache, KeepsAnOutlineOfOtherElementsAsItIs) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    Ref<GlyphItem> theItem(item(theContext, 100));
    auto* theSub = new SubPath(&theContext);
    theSub->append(new PathSeg(QPSPnt(1, 2), QPSPnt(3, 4)));
    theItem->outline.append(theSub);
    // Copied before insert, because insert may change the form in which the item holds its
    // outline.
    SubPath theExpected(theItem->outline);
    theCache.insert(glyph(1), scaleAt(12, 0, 0), *theItem);
    SubPath theCopy(&theContext);
    theItem->copyOutline(theCopy);
    expectSamePath(theCopy, theExpected);
    // The item still holds its one subpath, so the outline was not moved into another form.
    EXPECT_EQ(theItem->outline.elems.count, 1);
}

}  // namespace

// A cache filled past its first blocks and evicting as it goes (outlines of ~4 KB, 3,000 entered
// through 800 slots: about 12 MB cut in all): every outline still held comes back as entered.
TEST(FontCache, OutlinesOfALongRunComeBackAsEntered) {
    PSContext theContext;
    FontCache theCache(theContext.fontCacheParams());
    theCache.setCapacity(800);
    const QPSMatrix theMatrix = scaleAt(10, 0, 0);
    // The outline depends on the glyph number alone, so the expected one can be built again when
    // it is needed instead of keeping 3,000 of them. The + 3 keeps glyph 0 from dividing by zero.
    const auto theOutline = [&](int32_t inGlyph) {
        PSPath thePath(&theContext);
        const double theStart[2] = {inGlyph / 7.0, 1.0 / (inGlyph + 3)};
        thePath.moveto(theStart);
        for (int i = 0; i < 48; ++i) {
            const double theCurve[6] = {i + inGlyph / 3.0, i * 0.1, i + 0.5, inGlyph * 1e-3, i + 1.0 / 3, -i / 7.0};
            thePath.curveto(theCurve);
        }
        thePath.closepath();
        return thePath;
    };
    for (int32_t theGlyph = 0; theGlyph < 3000; ++theGlyph) {
        const PSPath thePath = theOutline(theGlyph);
        Ref<GlyphItem> theItem(item(theContext, 100));
        theItem->outline.elems.copy(thePath.root->elems);
        theItem->outline.flags = thePath.root->flags;
        theCache.insert(glyph(theGlyph), theMatrix, *theItem);
        // Checks at every 97th glyph along the way and at each one from 2900 on, when evictions
        // have long been under way.
        if (theGlyph % 97 != 0 && theGlyph < 2900) continue;
        // The newest glyph and one entered 399 earlier, for example 2501 when 2900 goes in. With
        // 800 slots that one must still be held. Early in the run the second is glyph 0.
        for (const int32_t theHeld : {theGlyph, std::max(theGlyph - 399, 0)}) {
            const GlyphItem* theFound = theCache.find(glyph(theHeld), theMatrix);
            ASSERT_NE(theFound, nullptr) << theHeld;
            SubPath theCopy(&theContext);
            theFound->copyOutline(theCopy);
            // The rebuilt path is a temporary that lives until the comparison returns, so its root
            // stays valid throughout. The macro ends the test at the first glyph that differs
            // fatally instead of repeating the failure.
            ASSERT_NO_FATAL_FAILURE(expectSamePath(theCopy, *theOutline(theHeld).root)) << theHeld;
        }
    }
}
