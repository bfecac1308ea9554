// The parameter block of one canvas call: every value a parameter string can set, with its default.
// The operation that serves the call builds a block, parses the call's string into it once (Parse), adds
// the parse error's sentence to its error list when there is one, and then only reads the block.
// Decoders, writers and drawing code read the fields directly. A block belongs to one operation on one
// thread; copies are independent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Utilities/Geometry/AffineMatrix.h"
#include "Utilities/Params/ColorRec.h"
#include "Utilities/Geometry/IntRect.h"
#include "Utilities/Params/Keywords.h"
#include "Utilities/Params/ParamParser.h"
#include "Utilities/Threads/Deadline.h"

class GDIHandle;

// SizeFlags bits.
enum SizeFlag : uint16_t {
    kWidthIsMaximum = 0x001,
    kWidthGiven = 0x002,
    kWidthIsMinimum = 0x004,
    kHeightIsMaximum = 0x008,
    kHeightGiven = 0x010,
    kHeightIsMinimum = 0x020,
    kSizeComplete = 0x040,
    kRectGiven = 0x080,
    kWidthOrHeightGiven = 0x100,
};

// ParamFlags bits.
enum ParamFlag : uint16_t {
    kResolutionGiven = 1,
    kPageRectGiven = 2,
};

// Antialias bits.
enum AntialiasFlag : int32_t {
    kAntialiasText = 1,
    kAntialiasPolygons = 2,
    kAntialiasImages = 4,
    kAntialiasOn = 8,
};

// The decoder kinds a module list names, in the order of their numbers.
enum class ModuleID : uint8_t {
    kTIF = 0, kIJL = 1, kJB2 = 2, kPSD = 3, kDNG = 4, kAPS = 5, kPS = 6, kEPSF = 7, kWMF = 8, kQTI = 9,
    kGDI = 10, kIM = 11, kQTM = 12, kTXT = 13,
};

// A page rectangle in points.
struct PageRect {
    double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;
};

// How a reader of the width, height and size keys takes the two forms whose reading depends on the
// caller: placing a picture (the default) or choosing the resolution of a page.
struct SizeRules {
    // ">" (at least) leaves a picture that is already as large at its size; otherwise ">" sets the side as
    // "=" does.
    bool keepLargerPicture = false;
    // A size known on both sides (the size key, or width and height together) is taken as given, with no
    // bound; otherwise "<" holds on each of two given sides, and the size key alone asks nothing.
    bool takeCompleteSize = false;
};

// What the width, height and size keys ask of a picture's size. A side is kept (the picture's own),
// set to the value asked, or follows the other side by the picture's aspect ratio.
struct SizeRequest {
    enum class Side : uint8_t { kKept, kSet, kFollows };
    bool asked = false;  // false: the keys ask nothing, and the picture keeps its size
    Side width = Side::kKept, height = Side::kKept;
    int32_t widthAsked = 0, heightAsked = 0;  // the values of the sides set
};

inline constexpr std::string_view kDefaultModules = "DNG,TIF,IJL,JB2,PSD,APS,PS,EPSF,WMF,QTI,GDI,IM,QTM,TXT";

class Params : public ParamParser {
public:
    static constexpr size_t kMaxTextLength = 255;  // the text fields hold at most this many characters
    static constexpr size_t kMaxPoints = 1024;
    static constexpr size_t kMaxModules = 19;

    // Every default, EpsMinLineWidth from the settings.
    Params();

    // Applies one pair as the parameter parser does; answers 0 or the error code (6 with the context
    // key=value, 7 with the key alone).
    int32_t SetValue(std::string_view inKey, std::string_view inValue, int32_t inComparison) override;
    // Only the key "text" is accepted: stores the UTF-16 text and marks it wide. Any other key is error 7.
    int32_t SetWideValue(std::string_view inKey, std::u16string_view inText);
    // Turns mModules into mModuleIDs and mModuleCount; 0 when a name is unknown or there are more than
    // 19 names.
    int32_t ParseModuleOrder() override;
    // "perceptual" 0, "relative colorimetric" 1, "saturation" 2, "absolute colorimetric" 3; else 0.
    static int32_t ParseRenderingIntent(std::string_view inText);

    void SetPageRect(double inX0, double inY0, double inX1, double inY1);
    const PageRect& GetPageRect() const { return mPageRect; }
    // EpsMinLineWidth from the settings: 1.0 when the setting is empty, 0.001 when it reads as 0.
    void ReadEpsMinLineWidth();

    // Placement (ParamsPlacement.cpp).

    // Rect, or the rectangle at Position of Size (empty without a complete size), moved by Move and
    // shrunk by Inset on each side.
    IntRect GetDestRect() const;
    IntRect GetSourceRect(const IntRect& inDefault) const;
    // Transform followed by PostTransform.
    AffineMatrix GetTransform() const;
    // What the width, height and size keys ask of a picture of the given size, read by the caller's rules.
    SizeRequest RequestSize(int32_t inImageWidth, int32_t inImageHeight, const SizeRules& inRules = {}) const;
    // Completes a width or height given alone from the picture's aspect ratio. False, and nothing
    // changed, when there is something to resolve and the picture has no width or no height, or when a
    // resolved side leaves the 32-bit range.
    bool ResolveSize(int32_t inImageWidth, int32_t inImageHeight);
    // The box from the placement keys, fitted and aligned when Fit is on (inDefaultBox serving when no
    // size was given). False, with the zero rectangle, when a fit must scale a picture that has no width
    // or no height.
    bool GetAlignedRect(const IntRect& inImageRect, const IntRect& inDefaultBox, IntRect& outRect) const;
    // The transform that maps the picture rectangle onto the destination, followed by the transform keys,
    // the pin and the width and height limits. Inclusive takes one off the right and bottom of both.
    enum class Inclusive { kNo, kYes };
    AffineMatrix BuildTransform(const IntRect& inDest, const IntRect& inImage, Inclusive inInclusive) const;
    AffineMatrix BuildTransformForSize(int32_t inWidth, int32_t inHeight) const;

    // Drawing.
    ColorRec mPenColor = BlackColor();
    ColorRec mTextColor = BlackColor();
    ColorRec mPaintColor = WhiteColor();
    int32_t mPenSize = 1;
    std::string mFont;
    int32_t mTextCharset = 1;
    int32_t mCodePage = 0;
    int32_t mTextSize = 9;
    TextStyleRec mTextStyle;
    HAlign mHAlign = HAlign::kLeft;
    VAlign mVAlign = VAlign::kTop;
    int32_t mDither = 0;
    ShapeType mShape = ShapeType::kNoShapeType;
    DrawMode mDrawMode = DrawMode::kBoth;
    IntPoint mCornerSize = {16, 16};
    std::vector<IntPoint> mPoints;     // the "points" list rounded half away from zero
    std::vector<FloatPoint> mPointsF;  // the same list as read
    float mOffset = 0.0f;
    float mKerning = 0.0f;
    float mEpsMinLineWidth = 1.0f;
    CombineMode mMode = CombineMode::kCopy;
    ColorRec mModeColor = BlackColor();
    int32_t mOpenGL = 0;
    int32_t mAntialias = kAntialiasText | kAntialiasPolygons | kAntialiasImages;
    GDIHandle* mPattern = nullptr;  // the canvas pattern bitmap; set by the canvas engine, not owned

    // Texts of the call. Narrow "text" values are stored as UTF-16 with mTextIsWide 0.
    std::u16string mTitle;
    std::u16string mAuthor;
    std::u16string mText;
    std::string mTextBytes;  // a narrow "text" as it came, for a "codepage" of its own
    std::u16string mComment;
    int32_t mTextIsWide = 0;

    // Placement.
    IntRect mRect;
    IntPoint mPosition;
    IntSize mSize;
    IntPoint mInset;
    IntPoint mMove;
    uint16_t mSizeFlags = 0;
    uint16_t mParamFlags = 0;
    AffineMatrix mTransform;
    AffineMatrix mPostTransform;  // set by the canvas engine
    int32_t mHasPin = 0;
    IntPoint mPin;
    // A rotation was given without its centre (about the origin).
    int32_t mRotatedAboutOrigin = 0;
    int32_t mHasLimitWidth = 0;
    int32_t mLimitWidth = 0;
    int32_t mHasLimitHeight = 0;
    int32_t mLimitHeight = 0;
    PageRect mPageRect;
    int32_t mHasSourceRect = 0;
    IntRect mSourceRect;
    int32_t mFit = 0;

    // Import.
    std::array<uint8_t, 20> mModuleIDs = {};
    int32_t mModuleCount = 0;
    std::string mModules{kDefaultModules};
    std::string mType;
    int32_t mImage = 1;
    float mTime = 0.0f;
    int32_t mAutoRotate = 1;
    int32_t mAutoScale = 1;
    int32_t mEpsConsole = 0;
    int32_t mTiffAlphaChannel = 0;
    // Seconds a drawing call may take, all its modules together.
    static constexpr float kDefaultTimeout = 45.0f;
    float mTimeout = kDefaultTimeout;
    // The drawing call's deadline, set by the drawer when the call starts (none outside a call); a copy
    // of the block made inside the call (an embedded picture) keeps it.
    Deadline mDeadline;
    // The call's deadline; without one, a deadline that starts now from the time-out.
    Deadline CallDeadline() const { return mDeadline.IsSet() ? mDeadline : Deadline::After(mTimeout); }
    float mRes = 72.0f;
    float mGamma = 2.2f;
    ColorSpaceCode mColorSpace = ColorSpaceCode::kUndefined;
    int32_t mRenderingIntent = 0;
    std::string mUseColorProfile;
    std::string mEmbedColorProfile;
    std::string mICCGray{"standard"};
    std::string mICCRgb{"standard"};
    std::string mICCCMYK{"standard"};
    std::string mPDFCropBox;
    std::string mWorkingDir;
    int32_t mIPL = 1;
    Interpolation mInterpolation = Interpolation::kAuto;
    int32_t mEdgeSmoothing = 1;

    // Export.
    int32_t mQuality = 512;
    int32_t mInterlace = 0;
    int32_t mDepth = 16777216;
    int32_t mHasTransparentPoint = 0;
    IntPoint mTransparentPoint;
    int32_t mHasTransparentColor = 0;
    ColorRec mTransparentColor = BlackColor();
    int32_t mHRes = 0;
    int32_t mVRes = 0;
    int32_t mAlpha = 0;
    int32_t mNumStrips = 0;
    PaletteType mPalette = PaletteType::kAdaptive;
    std::string mCompression{"default"};

    // Logon of the call.
    int32_t mHasLogon = 0;
    std::string mUser;
    std::string mPassword;
    std::string mDomain{"."};

    // Selection.
    SelectionType mSelectionType = SelectionType::kAll;
    ColorRec mKeyColor = BlackColor();
    int32_t mHasKeyLocation = 0;
    IntPoint mKeyLocation;
    float mTolerance = 0.0f;
};
