#include "platform/quicktime/codecs/SampleTables.h"

#include "platform/quicktime/QTErrors.h"
#include "platform/quicktime/codecs/CodecHost.h"

#include <algorithm>
#include <array>
#include <vector>

#include <zlib.h>

namespace qt::codecs {

namespace {

constexpr const char* kTooManyEntries = "The movie's tables claim more samples than its file can hold.";

constexpr uint32_t Tag(const char (&inName)[5]) {
    return uint32_t(uint8_t(inName[0])) << 24 | uint32_t(uint8_t(inName[1])) << 16 | uint32_t(uint8_t(inName[2])) << 8 |
           uint32_t(uint8_t(inName[3]));
}

// The fewest samples an index entry of the demuxer's sound-chunk reading covers: a frame of 160 samples
// and more for the coders that have one, else a piece of at most 1024 samples made of whole frames of
// fewer than 160 (at least 866: PCM's frame is one sample, MACE's 6, IMA ADPCM's 64).
constexpr int64_t kFewestSamplesPerFrameEntry = 160;
constexpr int64_t kFewestSamplesPerPieceEntry = 865;
// The sound formats of frames of fewer than 160 samples.
constexpr uint32_t kSmallFrameSound[] = {Tag("raw "), Tag("twos"), Tag("sowt"), Tag("in24"), Tag("in32"), Tag("fl32"),
                                         Tag("fl64"), Tag("ulaw"), Tag("alaw"), Tag("lpcm"), Tag("NONE"), Tag("ima4"),
                                         Tag("MAC3"), Tag("MAC6")};
// Atoms walked between two looks at the deadline.
constexpr int kAtomsPerDeadlineCheck = 256;

struct Atom {
    uint32_t type = 0;
    int64_t payload = 0;  // where its contents start
    int64_t end = 0;      // where it ends, within its parent
};

struct Run {
    int64_t first;    // the run's first chunk (1-based)
    int64_t samples;  // samples in each of its chunks
};

// What one track's tables claim.
struct Track {
    bool sound = false;
    uint32_t soundFormat = 0;    // the first sample description's format
    int64_t frameSamples = 0;    // its samples a frame, when its description states them
    uint32_t mediaScale = 0;
    int64_t samples = 0;         // the sample size table's count
    int64_t sampleSize = 0;      // its one size for all samples, or 0 with a table of sizes
    int64_t chunks = 0;          // chunk offsets present
    int64_t timeEntries = 0;     // time-to-sample entries
    int64_t firstDelta = -1;     // the first entry's sample duration
    int64_t fewestDelta = -1;    // the shortest sample duration (-1: none)
    std::vector<Run> runs;       // the sample-to-chunk runs
    int64_t keyframeGap = 0;     // the most samples between key frames listed (0: every sample is one)
    int64_t lastKeyframe = 0;    // the last key frame listed (1-based; 0: none)
    std::vector<int64_t> edits;  // the media duration of each edit that shows media, in movie units
};

class Walk {
public:
    // Over inSize bytes read by inRead: the file, or a header inflated from a file of inFileSize bytes.
    Walk(const ReadAt& inRead, int64_t inSize, int64_t inFileSize)
        : mRead(inRead), mSize(inSize), mFileSize(inFileSize), mEntryCap(IndexEntriesAllowed(inFileSize)) {}

    OSErr Check() {
        int64_t theEntries = 0;
        int32_t theTracks = 0;
        return Check(theEntries, theTracks);
    }

    // The movies and fragments at the top level, their entries and tracks added to the counts.
    OSErr Check(int64_t& ioEntries, int32_t& ioTracks) {
        int64_t& theEntries = ioEntries;
        int32_t& theTracks = ioTracks;
        for (int64_t at = 0; at < mSize;) {
            Atom theAtom;
            if (!Next(at, mSize, theAtom)) break;
            if (theAtom.type == Tag("moov")) {
                if (const OSErr theError = Movie(theAtom, theEntries, theTracks)) return theError;
            } else if (theAtom.type == Tag("moof")) {
                if (const OSErr theError = Fragment(theAtom, theEntries)) return theError;
            }
            if (mError != kNoErr) return mError;
            at = theAtom.end;
        }
        return mError;
    }

private:
    // The atom whose header starts at inAt, cut to inEnd as the demuxer cuts it; false when no header fits.
    bool Next(int64_t inAt, int64_t inEnd, Atom& outAtom) {
        if (++mAtoms % kAtomsPerDeadlineCheck == 0 && PastDeadline()) {
            mError = kTimedOut;
            return false;
        }
        uint8_t theHeader[16];
        if (inEnd - inAt < 8 || !Read(inAt, theHeader, 8)) return false;
        int64_t theSize = Big(theHeader, 4);
        outAtom.type = uint32_t(Big(theHeader + 4, 4));
        outAtom.payload = inAt + 8;
        if (theSize == 1) {
            if (inEnd - inAt < 16 || !Read(inAt + 8, theHeader + 8, 8)) return false;
            theSize = Big(theHeader + 8, 8);
            outAtom.payload = inAt + 16;
        } else if (theSize == 0) {
            theSize = inEnd - inAt;
        }
        if (theSize < outAtom.payload - inAt) return false;
        outAtom.end = theSize > inEnd - inAt ? inEnd : inAt + theSize;
        return true;
    }

    bool Read(int64_t inAt, uint8_t* outData, int64_t inCount) {
        return inAt >= 0 && inCount <= mSize - inAt && mRead(inAt, outData, inCount) == inCount;
    }

    static int64_t Big(const uint8_t* inData, int inBytes) {
        uint64_t theValue = 0;
        for (int i = 0; i < inBytes; ++i) theValue = theValue << 8 | inData[i];
        return int64_t(theValue & 0x7FFFFFFFFFFFFFFF);
    }

    // The big-endian number of inBytes bytes at inAt, or -1 when the atom does not hold it.
    int64_t Number(const Atom& inAtom, int64_t inOffset, int inBytes) {
        uint8_t theData[8];
        if (inAtom.payload + inOffset + inBytes > inAtom.end || !Read(inAtom.payload + inOffset, theData, inBytes))
            return -1;
        return Big(theData, inBytes);
    }

    // Whether the atom holds a table of inCount entries of inWidth bytes from inOffset; a table longer
    // than its atom is damage.
    bool Fits(const Atom& inAtom, int64_t inOffset, int64_t inCount, int64_t inWidth) {
        if (inCount < 0 || inCount > (inAtom.end - inAtom.payload - inOffset) / inWidth) return Damaged();
        return true;
    }

    // Calls inEach with each entry of such a table.
    template <typename Each>
    bool Entries(const Atom& inAtom, int64_t inOffset, int64_t inCount, int64_t inWidth, Each inEach) {
        if (!Fits(inAtom, inOffset, inCount, inWidth)) return false;
        std::array<uint8_t, 60 * 1024> theBlock;
        const int64_t thePerBlock = int64_t(theBlock.size()) / inWidth;
        for (int64_t i = 0; i < inCount; i += thePerBlock) {
            if (PastDeadline()) {
                mError = kTimedOut;
                return false;
            }
            const int64_t theCount = std::min(thePerBlock, inCount - i);
            if (!Read(inAtom.payload + inOffset + i * inWidth, theBlock.data(), theCount * inWidth)) return Damaged();
            for (int64_t j = 0; j < theCount; ++j) inEach(theBlock.data() + j * inWidth);
        }
        return true;
    }

    bool Damaged() {
        if (mError == kNoErr) mError = kInvalidData;
        if (mWhy == nullptr) mWhy = "A table of the movie claims more than its file holds.";
        return false;
    }

    OSErr Refused(OSErr inError, const char* inWhy) {
        if (mWhy == nullptr) mWhy = inWhy;
        return inError;
    }

public:
    const char* mWhy = nullptr;  // why the tables were refused

private:

    OSErr Movie(const Atom& inMovie, int64_t& ioEntries, int32_t& ioTracks) {
        uint32_t theMovieScale = 0;
        for (int64_t at = inMovie.payload; at < inMovie.end;) {
            Atom theAtom;
            if (!Next(at, inMovie.end, theAtom)) break;
            if (theAtom.type == Tag("cmov")) {  // a compressed header: the demuxer reads the movie it inflates to
                if (const OSErr theError = CompressedMovie(theAtom, ioEntries, ioTracks)) return theError;
                at = theAtom.end;
                continue;
            }
            if (theAtom.type == Tag("mvhd")) {
                const int64_t theVersion = Number(theAtom, 0, 1);
                theMovieScale = uint32_t(std::max<int64_t>(0, Number(theAtom, theVersion == 1 ? 20 : 12, 4)));
            } else if (theAtom.type == Tag("trak")) {
                if (++ioTracks > kMaxMovieTracks) return Refused(kMemFull, "The movie has more than 64 tracks.");
                Track theTrack;
                ReadTrack(theAtom, theTrack);
                if (mError != kNoErr) return mError;
                ioEntries += IndexEntries(theTrack, theMovieScale);
                if (mError != kNoErr) return mError;
                if (ioEntries > mEntryCap) return Refused(kMemFull, kTooManyEntries);
            }
            at = theAtom.end;
        }
        return mError;
    }

    // A compressed movie header, laid out as the demuxer reads it: a 'dcom' atom naming the compression
    // (zlib, the one it inflates), a 'cmvd' atom's header, the size inflated, then the zlib stream to the
    // end of the 'cmov' atom. Inflated here within kMaxInflatedHeader bytes (and what the stream's length
    // can give), then walked as the movie it holds. A compressed header inside one is refused.
    OSErr CompressedMovie(const Atom& inAtom, int64_t& ioEntries, int32_t& ioTracks) {
        constexpr const char* kDamaged = "The movie's compressed header is damaged or not zlib.";
        if (mInflated) return Refused(kInvalidData, kDamaged);
        if (Number(inAtom, 4, 4) != Tag("dcom") || Number(inAtom, 8, 4) != Tag("zlib") || Number(inAtom, 16, 4) != Tag("cmvd"))
            return Refused(mError != kNoErr ? mError : kInvalidData, kDamaged);
        const int64_t theStated = Number(inAtom, 20, 4);
        const int64_t theStream = inAtom.end - inAtom.payload - 24;
        if (theStated < 8 || theStream <= 0 || theStated > theStream * kMostInflationPerByte) return Refused(kInvalidData, kDamaged);
        if (theStated > kMaxInflatedHeader) return Refused(kMemFull, "The movie's compressed header inflates to more than 64 MB.");
        std::vector<uint8_t> theCompressed(size_t(theStream), 0);
        if (!Read(inAtom.payload + 24, theCompressed.data(), theStream)) return Refused(kInvalidData, kDamaged);
        std::vector<uint8_t> theMovie(size_t(theStated), 0);
        uLongf theLength = uLongf(theStated);
        if (uncompress(theMovie.data(), &theLength, theCompressed.data(), uLong(theStream)) != Z_OK)
            return Refused(kInvalidData, kDamaged);
        theMovie.resize(theLength);
        if (PastDeadline()) return kTimedOut;
        const ReadAt theInflated = [&theMovie](int64_t inOffset, uint8_t* outData, int64_t inSize) -> int64_t {
            if (inOffset < 0 || inOffset >= int64_t(theMovie.size())) return 0;
            const int64_t theCount = std::min<int64_t>(inSize, int64_t(theMovie.size()) - inOffset);
            std::copy_n(theMovie.data() + inOffset, theCount, outData);
            return theCount;
        };
        Walk theWalk(theInflated, int64_t(theMovie.size()), mFileSize);
        theWalk.mInflated = true;
        const OSErr theError = theWalk.Check(ioEntries, ioTracks);
        if (theWalk.mWhy != nullptr) mWhy = theWalk.mWhy;
        return theError;
    }

    // The atoms of a track the demuxer reads its tables from, wherever they lie below it.
    void ReadTrack(const Atom& inParent, Track& ioTrack) {
        for (int64_t at = inParent.payload; at < inParent.end && mError == kNoErr;) {
            Atom theAtom;
            if (!Next(at, inParent.end, theAtom)) break;
            switch (theAtom.type) {
                case Tag("mdia"):
                case Tag("minf"):
                case Tag("stbl"):
                case Tag("edts"): ReadTrack(theAtom, ioTrack); break;
                case Tag("hdlr"):  // the media's handler (a QuickTime data handler's follows in minf)
                    if (inParent.type == Tag("mdia")) ioTrack.sound = Number(theAtom, 8, 4) == Tag("soun");
                    break;
                case Tag("mdhd"): {
                    const int64_t theVersion = Number(theAtom, 0, 1);
                    ioTrack.mediaScale = uint32_t(std::max<int64_t>(0, Number(theAtom, theVersion == 1 ? 20 : 12, 4)));
                    break;
                }
                default: Table(theAtom, ioTrack); break;
            }
            at = theAtom.end;
        }
    }

    void Table(const Atom& inAtom, Track& ioTrack) {
        const auto theU32 = [](const uint8_t* p) { return Big(p, 4); };
        const int64_t theCount = Number(inAtom, 4, 4);
        switch (inAtom.type) {
            case Tag("stsz"):
                ioTrack.sampleSize = Number(inAtom, 4, 4);
                ioTrack.samples = Number(inAtom, 8, 4);
                if (ioTrack.samples < 0) Damaged();
                else if (ioTrack.sampleSize == 0) Fits(inAtom, 12, ioTrack.samples, 4);
                break;
            case Tag("stz2"): {
                const int64_t theBits = Number(inAtom, 7, 1);
                ioTrack.samples = Number(inAtom, 8, 4);
                if (theBits <= 0 || ioTrack.samples < 0 || (ioTrack.samples * theBits + 7) / 8 > inAtom.end - inAtom.payload - 12)
                    Damaged();
                break;
            }
            case Tag("stsd"): {  // entries from 8: size, format, 8 bytes, the sound description's version...
                ioTrack.soundFormat = uint32_t(std::max<int64_t>(0, Number(inAtom, 12, 4)));
                const int64_t theVersion = Number(inAtom, 24, 2);
                if (theVersion == 1 || theVersion == 2) ioTrack.frameSamples = Number(inAtom, theVersion == 1 ? 44 : 76, 4);
                break;
            }
            case Tag("stco"):
            case Tag("co64"):
                if (Fits(inAtom, 8, theCount, inAtom.type == Tag("stco") ? 4 : 8)) ioTrack.chunks = theCount;
                break;
            case Tag("stss"):
            case Tag("stps"):
                Entries(inAtom, 8, theCount, 4, [&](const uint8_t* p) {
                    ioTrack.keyframeGap = std::max(ioTrack.keyframeGap, theU32(p) - ioTrack.lastKeyframe);
                    ioTrack.lastKeyframe = theU32(p);
                });
                break;
            case Tag("stts"):
                ioTrack.timeEntries = std::max<int64_t>(0, theCount);
                Entries(inAtom, 8, theCount, 8, [&](const uint8_t* p) {
                    const int64_t theDelta = theU32(p + 4);
                    if (ioTrack.firstDelta < 0) ioTrack.firstDelta = theDelta;
                    if (theU32(p) > 0 && (ioTrack.fewestDelta < 0 || theDelta < ioTrack.fewestDelta))
                        ioTrack.fewestDelta = theDelta;
                });
                break;
            case Tag("ctts"): Fits(inAtom, 8, theCount, 8); break;
            case Tag("stsc"):
                ioTrack.runs.clear();
                Entries(inAtom, 8, theCount, 12, [&](const uint8_t* p) { ioTrack.runs.push_back({Big(p, 4), Big(p + 4, 4)}); });
                break;
            case Tag("elst"): {
                const bool theWide = Number(inAtom, 0, 1) == 1;
                Entries(inAtom, 8, theCount, theWide ? 20 : 12, [&](const uint8_t* p) {
                    const int theWidth = theWide ? 8 : 4;
                    const uint64_t theTime = uint64_t(Big(p + theWidth, theWidth));
                    const bool theEmpty = theTime == (theWide ? 0x7FFFFFFFFFFFFFFFu : 0xFFFFFFFFu);
                    if (!theEmpty) ioTrack.edits.push_back(Big(p, theWidth));
                });
                break;
            }
            default: break;
        }
    }

    // The index entries of the sound-chunk reading, at the most: one for every frame of 160 samples and
    // more of a chunk, else for every piece of at most 1024 samples.
    int64_t SoundChunkEntries(const Track& inTrack) const {
        const bool theSmallFrames = inTrack.frameSamples > 0 ? inTrack.frameSamples < kFewestSamplesPerFrameEntry
                                                             : std::find(std::begin(kSmallFrameSound), std::end(kSmallFrameSound),
                                                                         inTrack.soundFormat) != std::end(kSmallFrameSound);
        const int64_t theSamples = theSmallFrames ? kFewestSamplesPerPieceEntry
                                                  : std::clamp(inTrack.frameSamples, kFewestSamplesPerFrameEntry, kFewestSamplesPerPieceEntry);
        int64_t theTotal = 0;
        const std::vector<Run>& theRuns = inTrack.runs;
        for (size_t i = 0; i < theRuns.size(); ++i) {
            const int64_t theFirst = std::max<int64_t>(1, theRuns[i].first);
            const int64_t theNext = i + 1 < theRuns.size() ? std::min(theRuns[i + 1].first, inTrack.chunks + 1) : inTrack.chunks + 1;
            const int64_t theChunks = std::max<int64_t>(0, theNext - theFirst);
            const int64_t thePerChunk = (theRuns[i].samples + theSamples - 1) / theSamples;
            theTotal += std::min(theChunks * thePerChunk, mEntryCap + 1);
            if (theTotal > mEntryCap) break;
        }
        return theTotal;
    }

    // The entries the demuxer's index of the track may hold at once: one per sample (or per piece of a
    // sound chunk), and while edits are applied a second index of the samples each edit shows.
    int64_t IndexEntries(const Track& inTrack, uint32_t inMovieScale) {
        const bool theChunkReading = inTrack.sound && inTrack.timeEntries == 1 && inTrack.firstDelta == 1;
        if (!theChunkReading && inTrack.sampleSize > 0 && inTrack.samples > mFileSize / inTrack.sampleSize) {
            Damaged();  // samples of one size the file cannot hold
            return 0;
        }
        const int64_t theBase = theChunkReading ? SoundChunkEntries(inTrack) : inTrack.samples;
        const int64_t theGap = inTrack.lastKeyframe > 0 ? std::max(inTrack.keyframeGap, inTrack.samples - inTrack.lastKeyframe)
                                                        : inTrack.keyframeGap;
        int64_t theEdited = 0;
        for (const int64_t theDuration : inTrack.edits) {
            int64_t theShown = theBase;
            if (inMovieScale > 0 && inTrack.fewestDelta > 0 && !theChunkReading) {  // else every sample
                const double theMedia = double(theDuration) * inTrack.mediaScale / inMovieScale;
                theShown = int64_t(std::min(double(theBase), theMedia / double(inTrack.fewestDelta) + 2.0)) +
                           std::min(theGap, theBase);
            }
            theEdited += std::min(theShown, theBase);
            if (theEdited > mEntryCap) break;
        }
        return theBase + theEdited;
    }

    // A movie fragment's track runs: each run's samples, every one described by its fields or by the
    // fragment's defaults.
    OSErr Fragment(const Atom& inFragment, int64_t& ioEntries) {
        for (int64_t at = inFragment.payload; at < inFragment.end;) {
            Atom theAtom;
            if (!Next(at, inFragment.end, theAtom)) break;
            if (theAtom.type == Tag("traf")) {
                for (int64_t in = theAtom.payload; in < theAtom.end;) {
                    Atom theRun;
                    if (!Next(in, theAtom.end, theRun)) break;
                    if (theRun.type == Tag("trun")) {
                        const int64_t theFlags = Number(theRun, 0, 4) & 0xFFFFFF;
                        const int64_t theCount = Number(theRun, 4, 4);
                        const int64_t theHeader = 8 + ((theFlags & 0x1) ? 4 : 0) + ((theFlags & 0x4) ? 4 : 0);
                        const int64_t theWidth = 4 * __builtin_popcountll(theFlags & 0xF00);
                        if (theCount < 0 || (theWidth > 0 && !Fits(theRun, theHeader, theCount, theWidth))) {
                            Damaged();
                            return mError;
                        }
                        ioEntries += theCount;
                        if (ioEntries > mEntryCap) return Refused(kMemFull, kTooManyEntries);
                    }
                    in = theRun.end;
                }
            }
            at = theAtom.end;
        }
        return mError;
    }

    const ReadAt& mRead;
    const int64_t mSize;
    const int64_t mFileSize;
    const int64_t mEntryCap;
    bool mInflated = false;  // walking a compressed header's movie
    OSErr mError = kNoErr;
    int64_t mAtoms = 0;
};

}  // namespace

OSErr CheckSampleTables(const ReadAt& inRead, int64_t inSize) {
    Walk theWalk(inRead, inSize, inSize);
    const OSErr theError = theWalk.Check();
    if (theError != kNoErr && theError != kTimedOut && theWalk.mWhy != nullptr) Refuse(theWalk.mWhy);
    return theError;
}

}  // namespace qt::codecs
