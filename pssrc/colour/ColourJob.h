// What the colour layer keeps per job in its context: the device conversions, the colour-management
// state (its own library context, error text and device profiles) and the ICCBased stages of the
// dictionaries that named them. Made on first use; the context owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pssrc/colour/ClrStage.h"
#include "pssrc/core/PSContext.h"

class CMSJob;
class CMSProfile;

class ColourJob final : public ContextPart {
public:
    static constexpr size_t kMaxICCStages = 64;
    static constexpr size_t kMaxXYZOutputs = 16;

    static ColourJob& of(PSContext& ioContext);
    ColourJob();
    ~ColourJob() override;

    Ref<ClrStage> deviceStages[3][3];
    // Device colours for a device that works in Lab, by source.
    Ref<ClrStage> deviceToLab[3];
    // Held also by every profile and transform made in it, so it ends after the last of them.
    std::shared_ptr<CMSJob> cms;
    // Device profiles by space (gray, RGB, CMYK), once looked for.
    Ref<CMSProfile> deviceProfiles[3];
    bool profileLooked[3] = {false, false, false};
    // Whether that profile is a file the host named.
    bool profileFromHost[3] = {false, false, false};
    // Outputs from XYZ by white point, target and intent, oldest first.
    struct XYZOutput {
        double white[3];
        bool scaled;
        ClrDef target;
        int intent;
        Ref<ClrStage> stage;
    };
    std::vector<XYZOutput> xyzOutputs;
    // What an ICCBased space's stage is made from: the digest of its profile's bytes and their count,
    // its component count and Range (none given: ranged false), the target and the intent.
    struct ICCKey {
        uint8_t digest[16] = {};
        uint64_t size = 0;
        int count = 0;
        bool ranged = false;
        double ranges[2 * kMaxClrComps] = {};
        ClrDef target;
        int intent = 0;
        bool operator==(const ICCKey& inOther) const;
    };
    // ICCBased stages, oldest first: found by the id their dictionary's "Implementation" holds, or by
    // what they are made from (a page that names one space again and again, through a dictionary read
    // afresh each time, builds one transform).
    struct ICCStage {
        int32_t id;
        ICCKey key;
        Ref<ClrStage> stage;
    };
    std::vector<ICCStage> iccStages;
    int32_t lastICCId = 0;
    // Profiles opened from ICCBased data, by the digest of their bytes and their component count,
    // oldest first.
    static constexpr size_t kMaxICCProfiles = 16;
    struct ICCProfile {
        uint8_t digest[16];
        uint64_t size;
        int count;
        Ref<CMSProfile> profile;
    };
    std::vector<ICCProfile> iccProfiles;
};
