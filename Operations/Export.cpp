/*
 * Saves the canvas as a picture, either to a file or as bytes kept in mData. Do picks a writer
 * from the type and the path's extension, testing the formats in a fixed order, so the path and
 * type must be set before the run. The writers here encode the canvas or a converted copy of it
 * and pass the finished bytes to Deliver, except QuickTime, which writes a named file itself. They
 * share the operation's error list, and a writer's false result either ends the export or lets Do
 * go on to its later tests.
 */
#include "Operations/Export.h"

#include "Graphics/Bitmap.h"
#include "Graphics/BitmapLock.h"
#include "Graphics/BitmapWN.h"
#include "Graphics/Color/ColorSpace.h"
#include "Graphics/Palette/Ditherer.h"
#include "Graphics/Palette/Paleteer.h"
#include "Graphics/Color/ProfileLookup.h"
#include "ImportExport/jpeg/JPEGExport.h"
#include "ImportExport/gif/GIFEncoder.h"
#include "ImportExport/imagemagick/IMExporter.h"
#include "ImportExport/quicktime/QTExporter.h"
#include "Graphics/QuickTimeAvailability.h"
#include "ImportExport/png/PNGEncoder.h"
#include "ImportExport/eps/PSEncoder.h"
#include "ImportExport/tiff/TIFFImage.h"
#include "ImportExport/fpx/WriteFPX.h"
#include "ImportExport/FormatNames.h"
#include "Utilities/Files/ByteSource.h"
#include "Utilities/Errors/ErrorList.h"
#include "Utilities/Params/Params.h"
#include "Utilities/Files/ReplaceFile.h"
#include "Utilities/Settings/Settings.h"
#include "platform/com/Utf16.h"
#include "Utilities/Files/WholeFiles.h"
#include "PDFLib/PDFStream.h"
#include "platform/gdi/Gdi.h"
#include "platform/kernel/Win32Error.h"

#include <algorithm>
#include <array>
#include <cstring>

Export::Export(const char* inName, std::unique_ptr<Params> inParams) : Operation(inName, std::move(inParams)) {}

namespace gdi = platform::gdi;
using platform::com::Utf16ToUtf8;

namespace {

// The Windows code of the last failure, ERROR_INVALID_PARAMETER when there is none.
int32_t LastCode() {
    int32_t theError = GetLastError();
    // The fallback keeps a failure from being stored as 0, which the callers here read as success.
    return theError ? theError : ERROR_INVALID_PARAMETER;
}

// A copy of the canvas in a new bitmap of the depth; a Windows error or 0.
int32_t CopyCanvas(Bitmap& inCanvas, int32_t inDepth, Bitmap& outCopy) {
    outCopy.mDepth = inDepth;
    // The copy needs its size and depth before pixels can go into it. An error here returns with
    // nothing copied.
    if (int32_t theError = outCopy.SetSize(inCanvas.mWidth, inCanvas.mHeight, inDepth, nullptr)) return theError;
    return outCopy.CopyFromDC(inCanvas.GetHDC());
}

}  // namespace

void Export::SetFile(const std::string& inPath) {
    // Set even for a blank path. The error added below then stops the export, because Do returns
    // before choosing a writer while the list holds an error.
    mFileGiven = true;
    mPath = inPath;
    LogParameter("File", inPath.c_str());
    if (inPath.empty()) GetError()->AddError("File path is blank");
    GetTimingLog().SetPath(inPath.c_str());
}

void Export::SetType(const std::string& inType) {
    LogParameter("Type", inType.c_str());
    Params* theParams = GetParams();
    // Any nonzero result from SetValue is reported as a type that is too long. Without a Params
    // block the type is only logged.
    if (theParams && theParams->SetValue("type", inType, 0) != 0) GetError()->AddError("Type is too long");
}

// Maps the 0 to 1024 quality scale to 0 to 100 and lifts results above 30 by 20. For example 307
// gives 29 and stays, 512 gives 50 and becomes 70, and 1024 gives 120, which is clamped to 100.
// Results therefore jump from 30 to 51. The 64-bit product keeps large inputs from overflowing.
int32_t Export::GetJPEGQuality(int32_t inQuality) {
    int32_t q = int32_t(int64_t(inQuality) * 100 >> 10);
    if (q > 30) q += 20;
    return std::clamp(q, 0, 100);
}

// Takes the bytes by value so that they can be moved into mData without a copy. With a path the
// file is replaced instead and mData is left alone. inFailure may be null, and then only the
// Windows code records why the file could not be written.
bool Export::Deliver(std::vector<uint8_t> inBytes, const char* inFailure) {
    if (!mFileGiven) {
        mData = std::move(inBytes);
        return true;
    }
    if (ReplaceFile(mPath, inBytes.data(), inBytes.size())) return true;
    ErrorList& theList = *GetError();
    if (inFailure) theList.AddError(inFailure);
    theList.mWinError = LastCode();
    return false;
}

int32_t Export::Do(Bitmap& inCanvas) {
    ErrorList& theList = *GetError();
    const Params& theParams = *GetParams();
    inCanvas.Focus();
    // Checked after Focus, since the writers copy from this device context or read the canvas's
    // pixels. The error is not returned at once but by the common test below, which also catches
    // errors left by the setters.
    if (!inCanvas.GetHDC()) theList.AddError("Cannot export canvas because it is empty");
    const std::string theTypeExt(TypeExtension(theParams.mType));
    const std::string thePathExt(PathExtension(mPath));
    if (!theList.HasErrors() && theTypeExt.empty() && thePathExt.empty()) theList.AddError("No output format specified");
    if (theList.HasErrors()) return 1;

    // These pointers stay valid for the whole method: the two extension strings are locals and the
    // Params block is not changed here.
    const char* t = theParams.mType.c_str();
    const char* te = theTypeExt.c_str();
    const char* pe = thePathExt.c_str();
    const bool theCMYK = theParams.mColorSpace == ColorSpaceCode::kCMYK;
    // FlashPix, Flash and GIF are final choices: their result is returned directly, and a failure
    // does not reach the later writers or the closing error text.
    if (IsFlashPixName(t, te, pe)) return WriteFlashPix(inCanvas) ? 0 : 1;
    if (IsFlashName(t, te, pe)) return WriteFlash(inCanvas) ? 0 : 1;
    if (IsGIFName(t, te, pe)) return WriteGIF(inCanvas) ? 0 : 1;
    // From here on a failed writer does not return by itself. Control runs on through the
    // remaining name tests and ends at "No output written", which is added after any reason the
    // writer gave.
    if (IsTIFFName(t, te, pe) && WriteTIFF(inCanvas)) return 0;
    if (IsJPEGName(t, te, pe)) {
        // A CMYK save has no second JPEG writer to choose from, so its result is final.
        if (theCMYK) return WriteJPEG(inCanvas, true) ? 0 : 1;
        // The IJL writer is used only when the call asks for nothing beyond plain quality: no
        // resolution, no lossless quality and no profile to embed, with the setting switched on.
        // Any other RGB save goes to WriteJPEG.
        if (theParams.mHRes == 0 && theParams.mVRes == 0 && theParams.mQuality != kQualityLossless &&
            ReadSetting(Setting::IJLExport) != 0 && theParams.mEmbedColorProfile.empty())
            return WriteJPEGIJL(inCanvas) ? 0 : 1;
        if (WriteJPEG(inCanvas, false)) return 0;
    }
    if (IsPNGName(t, te, pe) && WritePNG(inCanvas)) return 0;
    if (IsEPSName(t, te, pe) && WritePS(inCanvas)) return 0;
    // QuickTime, then ImageMagick, serve the formats none of the library's own writers names: retrying one
    // of those would fail the same way and lose its writer's reason.
    const bool theOwnFormat =
        IsTIFFName(t, te, pe) || IsJPEGName(t, te, pe) || IsPNGName(t, te, pe) || IsEPSName(t, te, pe);
    if (!theOwnFormat && IsQuickTimeAvailable() && ReadSetting(Setting::QTExport) != 0 && WriteQuickTime(inCanvas))
        return 0;
    if (!theOwnFormat && ReadSetting(Setting::IMExport) != 0) {
        // A QuickTime attempt may just have failed and left its codes in the list. The list is
        // reset before the next writer tries, with the texts kept.
        theList.Reset(ErrorList::KeepStrings::Yes);
        if (WriteImageMagick(inCanvas)) return 0;
    }
    theList.AddError("No output written");
    return 1;
}

// --- GIF -------------------------------------------------------------------------------------------

bool Export::WriteGIF(Bitmap& inCanvas) {
    ErrorList& theList = *GetError();
    const Params& theParams = *GetParams();
    // Only a setting of exactly 1 selects LZW; any other value gives the literal coding.
    const bool theLZW = ReadSetting(Setting::UseLZW) == 1;
    // The depth parameter is read as a number of colours here, limited to what a GIF table can
    // hold: 0 becomes 2 and 1000 becomes 256.
    const int32_t theColors = std::clamp(theParams.mDepth, 2, 256);
    const int32_t theBits = BitsPerPixel(inCanvas.mDepth);

    // An 8-bit picture with its colour table: the canvas itself, or an 8-bit or reduced copy of it.
    Bitmap theCopy(AllowQuickTime::Yes);
    Bitmap* theSource = &inCanvas;
    int32_t theError = 0;
    // A 32-bit canvas is used directly and reduced below. An 8-bit canvas is used directly when
    // 256 colours are allowed. With fewer, say 64, it goes through a 32-bit copy so that it can be
    // reduced. A 4-bit canvas has 16 colours, so with 16 or more allowed an 8-bit copy is enough
    // and no reduction is needed.
    if (theBits != 32) {
        // Limiting the shift to 24 keeps the count within 32 bits. More than 256 colours can never
        // be asked for, so the exact count does not matter at the high depths.
        const int32_t theCanvasColors = 1 << std::min(theBits, 24);
        if (theColors >= theCanvasColors && theBits == 8) theSource = &inCanvas;
        else theError = CopyCanvas(inCanvas, theColors >= theCanvasColors ? 8 : 32, theCopy), theSource = &theCopy;
    }
    std::array<gdi::RGBQUAD, 256> theTable{};
    int32_t theCount = 0;
    gdi::DIBSECTION theIndices{};
    // Declared out here because theIndices may describe this object's bitmap, whose pixels are
    // read until the file has been encoded.
    Paleteer thePaleteer;
    // An 8-bit source already has indices and a table, so both are taken as they are. Any other
    // source gets a reduced palette first, and its pixels are then matched to that palette by the
    // ditherer.
    if (theError == 0 && BitsPerPixel(theSource->mDepth) == 8) {
        theCount = theSource->GetColorTable(theTable.data());
        if (gdi::GetObject(theSource->GetHBITMAP(), theIndices) == 0) theError = LastCode();
    } else if (theError == 0) {
        thePaleteer.SetType(int32_t(theParams.mPalette));
        thePaleteer.SetNumColors(theColors);
        thePaleteer.SetSource(theSource->GetHBITMAP());
        theCount = thePaleteer.Reduce(theTable);
        gdi::DIBSECTION theSourceDIB{};
        if (theCount <= 0 || gdi::GetObject(thePaleteer.GetHBITMAP(), theIndices) == 0 ||
            gdi::GetObject(theSource->GetHBITMAP(), theSourceDIB) == 0) {
            theError = LastCode();
        } else {
            Ditherer theDitherer;
            theDitherer.SetPaletteType(int32_t(theParams.mPalette));
            const UseCache theCache = theParams.mPalette == PaletteType::kExact ? UseCache::No : UseCache::Yes;
            if (!theDitherer.Run(&theSourceDIB, &theIndices, theTable.data(), theCount,
                                 theParams.mDither ? Dither::Yes : Dither::No, theCache))
                theError = ERROR_INVALID_PARAMETER;
        }
    }
    // Both paths meet here. The test also stops a bitmap whose bits cannot be read directly, for
    // which GetObject leaves bmBits null.
    if (theError == 0 && (theCount <= 0 || !theIndices.dsBm.bmBits)) theError = ERROR_INVALID_PARAMETER;
    if (theError) {
        theList.mWinError = theError;
        return false;
    }

    // The canvas's rows from the top: the ditherer fills the indices in the canvas's memory order.
    const auto* thePixels = static_cast<const uint8_t*>(theIndices.dsBm.bmBits);
    const ptrdiff_t theStride = theIndices.dsBm.bmWidthBytes;
    const int32_t theWidth = theIndices.dsBm.bmWidth, theHeight = theIndices.dsBm.bmHeight;

    // -1 means no transparent index. A transparent point takes precedence over a transparent
    // colour.
    int32_t theTransparent = -1;
    if (theParams.mHasTransparentPoint) {
        // A point outside the picture is moved to the nearest edge so that the read stays inside
        // the indices: x = 500 in a picture 100 wide reads column 99.
        const int32_t x = std::clamp(theParams.mTransparentPoint.x, 0, theWidth - 1);
        const int32_t y = std::clamp(theParams.mTransparentPoint.y, 0, theHeight - 1);
        theTransparent = thePixels[y * theStride + x];
    } else if (theParams.mHasTransparentColor) {
        // The colour has 16 bits per channel and the table 8, so the high byte is compared: 0xFFFF
        // becomes 255.
        const int32_t r = theParams.mTransparentColor.red >> 8, g = theParams.mTransparentColor.green >> 8,
                      b = theParams.mTransparentColor.blue >> 8;
        int64_t theBest = INT64_MAX;
        for (int32_t i = 0; i < theCount; ++i) {
            const int64_t dr = theTable[i].rgbRed - r, dg = theTable[i].rgbGreen - g, db = theTable[i].rgbBlue - b;
            const int64_t d = dr * dr + dg * dg + db * db;
            // The smallest squared distance wins, and on a tie the lower index. For a wanted (255,
            // 0, 0), an entry (250, 0, 0) scores 25 and beats (255, 10, 0) with 100. As the table
            // is not empty, some entry is chosen even when the colour itself is missing.
            if (d < theBest) theBest = d, theTransparent = i;
        }
    }
    std::vector<uint8_t> theFile =
        EncodeGIF(theWidth, theHeight, theCount, theTable.data(), theTransparent,
                  theParams.mInterlace == 1 ? GIFInterlace::Yes : GIFInterlace::No,
                  theLZW ? GIFCoding::LZW : GIFCoding::Literal, theStride, thePixels);
    // An empty result is the encoder's only sign of failure here, and it is recorded as lack of
    // memory.
    if (theFile.empty()) {
        theList.mWinError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    return Deliver(std::move(theFile), nullptr);
}

// --- TIFF ------------------------------------------------------------------------------------------

bool Export::WriteTIFF(Bitmap& inCanvas) {
    ErrorList& theList = *GetError();
    const Params& theParams = *GetParams();
    const bool theCMYK = theParams.mColorSpace == ColorSpaceCode::kCMYK;
    TIFFImage theTIFF;
    theTIFF.mXResolution = theParams.mHRes != 0 ? theParams.mHRes : 72;
    // The vertical resolution follows the horizontal one when it is not given: 300 and 0 give 300
    // by 300, while 0 and 150 give 72 by 150.
    theTIFF.mYResolution = theParams.mVRes != 0 ? theParams.mVRes : theTIFF.mXResolution;
    theTIFF.SetCompression(theParams.mCompression);
    theTIFF.mStrips = theParams.mNumStrips;
    theTIFF.mDocumentName = Utf16ToUtf8(theParams.mTitle);
    theTIFF.mDescription = Utf16ToUtf8(theParams.mComment);
    // The image shares the operation's list, which is why failures of Open and WriteScanline
    // return below without adding a text.
    theTIFF.mError = &theList;
    theTIFF.mWidth = inCanvas.mWidth;
    theTIFF.mHeight = inCanvas.mHeight;

    if (theCMYK) {
        Bitmap theCopy(AllowQuickTime::Yes);
        // The conversion overwrites pixels in place, so it runs on a copy and the canvas keeps its
        // RGB content.
        if (int32_t theError = CopyCanvas(inCanvas, 32, theCopy)) {
            theList.AddError("Unable to copy bitmap.");
            theList.mWinError = theError;
            return false;
        }
        std::unique_ptr<uint8_t[]> theProfile;
        uint64_t theProfileSize = 0;
        // This one profile serves both the conversion and the embedding. With no name given, the
        // pointer stays null, the size stays 0 and nothing is embedded.
        if (!theParams.mUseColorProfile.empty() &&
            !ReadWholeFile(theParams.mUseColorProfile.c_str(), theProfile, theProfileSize)) {
            theList.AddError("Unable to read the colour profile.");
            theList.mWinError = LastCode();
            return false;
        }
        BitmapLock theLock(theCopy);
        LockedPixels thePixels;
        if (!theLock.Lock(thePixels)) {
            theList.AddError("Unable to lock bitmap.");
            return false;
        }
        // A profile the call names that cannot be used fails the save, naming it.
        if (const std::string theProblem = NamedTransformProblem(theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str());
            !theProblem.empty()) {
            theList.AddError(theProblem.c_str());
            return false;
        }
        theCopy.SetChannelOrder(ChannelOrder::RGBA);
        // The pixels must be in RGBA order before this call. Four bytes per pixel go in and four
        // come out, so the row layout stays the same.
        ConvertRGBToCMYK(thePixels.base, thePixels.width, thePixels.rows, thePixels.rowBytes, theProfile.get(),
                         size_t(theProfileSize), theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str(),
                         theParams.mRenderingIntent);
        theTIFF.mArtist = Utf16ToUtf8(theParams.mAuthor);
        theTIFF.mSamplesPerPixel = 4;
        theTIFF.mPhotometric = 5;  // separated
        if (theProfile) theTIFF.SetICCProfile(theProfile.get(), size_t(theProfileSize));
        if (!theTIFF.Open()) return false;
        for (int32_t y = 0; y < thePixels.rows; ++y) {
            // Copies only the pixels of the row, without any padding that rowBytes includes.
            std::memcpy(theTIFF.mRow.data(), thePixels.base + y * thePixels.rowBytes, size_t(thePixels.width) * 4);
            if (!theTIFF.WriteScanline(y)) return false;
        }
        theCopy.RestoreChannelOrder();
    } else {
        // Pixels of 2 or 4 bits are written as RGB from a 32-bit copy.
        Bitmap theCopy(AllowQuickTime::Yes);
        Bitmap* theSource = &inCanvas;
        const int32_t theCanvasBits = BitsPerPixel(inCanvas.mDepth);
        // One-bit pictures are excluded because they are written as they are further down.
        if (theCanvasBits > 1 && theCanvasBits < 8) {
            if (int32_t theError = CopyCanvas(inCanvas, 32, theCopy)) {
                theList.AddError("Unable to copy bitmap.");
                theList.mWinError = theError;
                return false;
            }
            theSource = &theCopy;
        }
        const int32_t theBits = BitsPerPixel(theSource->mDepth);
        gdi::RGBQUAD theTable[256];
        const int32_t theEntries = theSource->GetColorTable(theTable);
        bool theProfileAllowed = true;
        theTIFF.mAlpha = theParams.mAlpha != 0;
        if (theBits == 1) {
            // Bits are written as they are: the photometric follows the colour table's first entry.
            theTIFF.mBitsPerSample = 1;
            theTIFF.mSamplesPerPixel = 1;
            // Only the red part of the first entry is tested. A white first entry has red 255 and
            // gives 0, meaning that zero bits are white; a black one gives 1.
            theTIFF.mPhotometric = theEntries > 0 && theTable[0].rgbRed > 127 ? 0 : 1;
            theTIFF.mAlpha = false;
            theProfileAllowed = false;
        } else if (theBits == 8 && theEntries > 0 && theSource->mDepth != kGrayDepth) {
            theTIFF.mSamplesPerPixel = 1;
            theTIFF.mPhotometric = 3;  // palette
            theTIFF.SetColorMap(theTable, theEntries);
            theProfileAllowed = false;
        } else if (theBits == 8) {
            theTIFF.mSamplesPerPixel = 1;
            theTIFF.mPhotometric = 1;  // black is zero
        } else {
            theTIFF.mSamplesPerPixel = 3;
            theTIFF.mPhotometric = 2;
        }
        // Bilevel and palette pictures get no profile. For the rest the colour space asked of
        // LoadProfile must match the samples, grey for one and RGB for three.
        if (theProfileAllowed && !theParams.mEmbedColorProfile.empty()) {
            std::unique_ptr<ByteSource> theProfile = LoadProfile(
                theParams.mEmbedColorProfile.c_str(), theTIFF.mSamplesPerPixel == 1 ? CS_DeviceGray : CS_DeviceRGB, theList);
            if (!theProfile) return false;
            theTIFF.SetICCProfile(theProfile->GetData(), size_t(theProfile->GetSize()));
        }
        if (!theTIFF.Open()) return false;
        ScanFilter* theOld = theSource->GetDownstream();
        // The TIFF is hooked in as the bitmap's row receiver for a single pass. The old receiver
        // is put back before the result is tested, because theTIFF is a local and the canvas would
        // otherwise keep a pointer to it after the return.
        theSource->SetDownstream(&theTIFF);
        const RowFlow theDone = theSource->drawdownstream();
        theSource->SetDownstream(theOld);
        if (theDone == RowFlow::Stop) {
            // The general text is added only when nothing more precise is in the list already.
            if (!theList.HasErrors()) theList.AddError("Unable to write scanline to TIFF.");
            return false;
        }
    }
    // The image must be closed successfully before its bytes are taken for delivery.
    if (!theTIFF.Close()) {
        if (!theList.HasErrors()) theList.AddError("Unable to write image to file.");
        return false;
    }
    return Deliver(std::move(theTIFF.Data()), "Unable to write image to file.");
}

// --- JPEG through the IJG writer, PNG -----------------------------------------------------------------

bool Export::WriteJPEG(Bitmap& inCanvas, bool inCMYK) {
    const Params& theParams = *GetParams();
    JPEGExport theWriter;
    theWriter.SetBitmap(inCanvas);
    // This is the plain scale, 512 to 50 and 1024 to 100, without the lift that GetJPEGQuality
    // applies.
    theWriter.SetQuality(std::clamp(int32_t(int64_t(theParams.mQuality) * 100 / 1024), 0, 100));
    theWriter.SetResolution(theParams.mHRes);
    const char* theEmbed = theParams.mEmbedColorProfile.empty() ? nullptr : theParams.mEmbedColorProfile.c_str();
    int theWritten;
    if (inCMYK) {
        // Named profiles are checked before any encoding, so that the error can name the one that
        // cannot be used.
        if (const std::string theProblem = NamedTransformProblem(theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str());
            !theProblem.empty()) {
            GetError()->AddError(theProblem.c_str());
            return false;
        }
        theWriter.SetUseProfile(theParams.mUseColorProfile.c_str());
        theWriter.SetEmbedProfile(theParams.mEmbedColorProfile.c_str());
        theWritten = theWriter.WriteFile(theParams.mICCRgb.c_str(), theParams.mICCCMYK.c_str(), theParams.mRenderingIntent);
    } else {
        theWritten = theWriter.WriteIJG(theEmbed);
    }
    if (!theWritten) {
        // The writer collects errors in its own list, so its text has to be carried over before
        // the writer goes out of scope.
        if (theWriter.GetErrors().HasErrors()) GetError()->AddError(theWriter.GetErrors().GetText());
        return false;
    }
    const PDFMemStream& theOutput = theWriter.GetOutput();
    if (!theOutput.GetData()) {
        GetError()->mWinError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    // The output belongs to the local writer, so the bytes are copied out for Deliver.
    return Deliver(std::vector<uint8_t>(theOutput.GetData(), theOutput.GetData() + theOutput.GetLength()), nullptr);
}

// Passes the common parameters to any Exporter and then runs it, since the settings must be in
// place before Write. The result is the writer's own code, 0 for success; each caller fetches the
// error details its kind of writer offers.
int32_t Export::WriteWithWriter(Bitmap& inCanvas, Exporter& ioWriter) {
    const Params& theParams = *GetParams();
    ioWriter.SetDepth(theParams.mDepth);
    ioWriter.SetType(theParams.mType.c_str());
    ioWriter.SetBitmap(&inCanvas);
    ioWriter.SetQuality(theParams.mQuality);
    ioWriter.SetInterlace(theParams.mInterlace);
    ioWriter.SetAlpha(theParams.mAlpha);
    ioWriter.SetResolution(theParams.mHRes, theParams.mVRes);
    return ioWriter.Write();  // into memory: the file is written by Deliver
}

bool Export::WriteQuickTime(Bitmap& inCanvas) {
    QTExporter theWriter;
    if (mFileGiven) theWriter.SetPath(mPath.c_str());
    if (WriteWithWriter(inCanvas, theWriter) != 0) {
        GetError()->mQTError = theWriter.GetQTErrorCode();
        // A zero code is not stored, so it cannot wipe out a Windows code already in the list.
        if (const int32_t theCode = theWriter.GetWinErrorCode()) GetError()->mWinError = theCode;
        return false;
    }
    // The exporter wrote the file itself; a Get As takes its block.
    if (!mFileGiven) mData.assign(theWriter.GetData(), theWriter.GetData() + theWriter.GetDataSize());
    return true;
}

bool Export::WriteImageMagick(Bitmap& inCanvas) {
    IMExporter theWriter;
    if (mFileGiven) theWriter.SetPath(mPath.c_str());
    if (WriteWithWriter(inCanvas, theWriter) != 0) {
        const char* theText = theWriter.GetErrorText();
        // The error text may be null, which cannot be appended to a std::string, so an empty text
        // takes its place.
        GetError()->AddError((std::string("Morvellan(IM) Error - ") + (theText ? theText : "")).c_str());
        return false;
    }
    return Deliver(std::vector<uint8_t>(theWriter.GetData(), theWriter.GetData() + theWriter.GetDataSize()), nullptr);
}

bool Export::WritePNG(Bitmap& inCanvas) {
    // The encoder works directly with the operation's Params and error list, so a failed write
    // returns without copying any error over.
    PNGEncoder theWriter(GetParams(), GetError());
    if (WriteWithWriter(inCanvas, theWriter) != 0) return false;
    const uint8_t* theData = theWriter.GetData();
    const int32_t theSize = theWriter.GetDataSize();
    // A write that reports success but leaves no bytes is still treated as a failure.
    if (!theData || theSize <= 0) {
        GetError()->mWinError = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    return Deliver(std::vector<uint8_t>(theData, theData + theSize), nullptr);
}

// --- EPS -------------------------------------------------------------------------------------------

bool Export::WritePS(Bitmap& inCanvas) {
    const Params& theParams = *GetParams();
    PSEncoder theWriter(theParams.mHRes, theParams.mVRes);
    // The picture description only points to this table, so the table has to live until Write
    // returns.
    gdi::RGBQUAD theTable[256];
    PSEncoder::Picture thePicture;
    thePicture.source = &inCanvas;
    thePicture.width = inCanvas.mWidth;
    thePicture.height = inCanvas.mHeight;
    thePicture.bits = BitsPerPixel(inCanvas.mDepth);
    thePicture.entries = inCanvas.GetColorTable(theTable);
    thePicture.table = theTable;
    // No text is added here; Do then closes with "No output written".
    if (theWriter.Write(thePicture) != 0) return false;
    std::vector<uint8_t> theBytes = theWriter.GetData();
    return Deliver(std::move(theBytes), nullptr);
}

// --- FlashPix --------------------------------------------------------------------------------------

bool Export::WriteFlashPix(Bitmap& inCanvas) {
    ErrorList& theList = *GetError();
    const Params& theParams = *GetParams();
    Bitmap theCopy(AllowQuickTime::Yes);
    if (int32_t theError = CopyCanvas(inCanvas, 32, theCopy)) {
        theList.AddError("Unable to copy canvas");
        theList.mWinError = theError;
        return false;
    }
    // Declared after theCopy so that the lock is destroyed before the bitmap it refers to.
    BitmapLock theLock(theCopy);
    LockedPixels thePixels;
    if (!theLock.Lock(thePixels)) {
        theList.mWinError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Puts red, green and blue into the first three bytes of each pixel, which the packing below
    // relies on.
    theCopy.SetChannelOrder(ChannelOrder::RGBA);
    const int32_t theComponents = theParams.mAlpha ? 4 : 3;
    if (theComponents == 3) {  // each row packed in place to red, green, blue
        for (int32_t y = 0; y < thePixels.rows; ++y) {
            uint8_t* theRow = thePixels.base + y * thePixels.rowBytes;
            // Going left to right is safe because the target 3x never passes the source 4x. Pixel
            // 1 moves from bytes 4 to 6 down to 3 to 5; the ranges overlap, hence memmove. Each
            // row keeps its starting place, so rowBytes still holds for WriteFPX.
            for (int32_t x = 0; x < thePixels.width; ++x) std::memmove(theRow + 3 * x, theRow + 4 * x, 3);
        }
    }
    std::vector<uint8_t> theFile;
    const int32_t theQuality = std::clamp(int32_t(int64_t(theParams.mQuality) * 100 / 1024), 0, 100);
    if (!WriteFPX(thePixels.base, thePixels.width, thePixels.rows, thePixels.rowBytes, theComponents, theQuality,
                  theFile, theList))
        return false;
    return Deliver(std::move(theFile), "Unable to open FPX stream");
}
