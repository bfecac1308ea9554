// Hinting of Type 1 outlines: fits stems and alignment zones to the device pixel grid at small sizes.
// Blue zones come from the Private dictionary once per show; stems come from the charstring
// (hstem, vstem) and build a piecewise-linear mapping per axis through which outline points move.
#pragma once

#include <cstdint>

struct PrivateHints;
class QPSMatrix;

class Type1Hinter {
public:
    static constexpr int kMaxZones = 30;
    static constexpr int kMaxStems = 30;
    static constexpr int kMaxMapPoints = 60;

    struct Zone {
        double flat;      // the flat edge
        double extent;    // from the flat edge to the overshoot edge (negative for bottom zones)
        double aligned;   // the flat edge on the pixel grid
        int32_t top;      // 1 top zone, 0 bottom zone
    };
    struct Stem {
        double key;       // lower edge
        double width;
        double newLower;
        double newUpper;
        int32_t ghost;
    };
    struct MapPoint {
        double x;
        double mapped;
    };
    struct Axis {
        Stem stems[kMaxStems];
        int32_t stemCount = 0;
        MapPoint map[kMaxMapPoints];
        int32_t mapCount = 0;
        void reset() { stemCount = 0; mapCount = 0; }
        // Inserts in key order; false when the table is full.
        bool insert(const Stem& inStem);
        void buildMapping(double inTolerance);
        double evaluate(double inV) const;
    };

    // Decides whether hints apply to a show of this matrix (character space to device space) and
    // builds the blue zones.
    void setup(const QPSMatrix& inToDevice, const PrivateHints& inHints, double inTolerance);
    bool active() const { return mActive; }
    // Empties both stem tables (each glyph, and hint replacement).
    void resetStems();

    // Stems in character space (the side bearing not yet added).
    void hstem(double inY, double inDy, double inSby);
    void vstem(double inX, double inDx, double inSbx);
    // Moves an outline point (character space).
    void mapPoint(double& ioX, double& ioY);
    // Whether a flex from p0 over joint p3 with height inHeight (hundredths of a pixel) is drawn
    // flat.
    bool flexIsFlat(const double inP0[2], const double inP3[2], double inHeight) const;

    static double pixelAlign(double inV, double inU);
    double snapWidth(double inW, bool inVertical) const;

    const Zone* zones() const { return mZones; }
    int32_t zoneCount() const { return mZoneCount; }
    const Axis& horizontal() const { return mH; }
    const Axis& vertical() const { return mV; }
    double uppX() const { return mUppX; }
    double uppY() const { return mUppY; }

private:
    void addZone(double inLow, double inHigh, bool inTop);
    // How far a stem edge caught by a zone stays from the zone's flat edge: nothing while overshoots
    // are suppressed, else its distance in whole pixels (a stem over the overshoot keeps it, as the
    // zone's own points do).
    double overshoot(double inBeyondFlat) const;

    bool mActive = false;
    bool mHStems = false;      // horizontal stems usable (the matrix keeps y apart from x)
    bool mVStems = false;
    bool mSuppressOvershoot = false;
    double mUppX = 1.0;
    double mUppY = 1.0;
    double mTolerance = 1e-6;
    double mBlueFuzz = 1.0;
    double mBlueShift = 7.0;
    const PrivateHints* mHints = nullptr;
    Zone mZones[kMaxZones];
    int32_t mZoneCount = 0;
    Axis mH;  // horizontal stems: y
    Axis mV;  // vertical stems: x
};
