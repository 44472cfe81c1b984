// The character-file writer: a ".gcd" file (432 bytes, big-endian) from the
// character's data block, name, tagged skills, traits and unspent points.
// Reading one back is the critter module's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
    kGcdFileSize = 432,
    kGcdCritterWords = 93,  // the character block: flags, stats, skills, body and kill data
    kGcdNameSize = 32,
    // Where each group of the character block starts.
    kGcdFlags = 0,
    kGcdBaseStats = 1,    // 35 words
    kGcdBonusStats = 36,  // 35 words
    kGcdSkills = 71,      // 18 words
    kGcdBodyType = 89,
    kGcdKillExperience = 90,
    kGcdKillType = 91,
    kGcdDamageType = 92,
};

struct GcdFileDesc {
    int32_t critter[kGcdCritterWords] = {};
    std::string name;  // at most 32 characters; a full field keeps no terminating zero
    int32_t tags[4] = {-1, -1, -1, -1};
    int32_t traits[2] = {-1, -1};
    int32_t unspent_points = 0;
};

// The whole file; false (out untouched) for a name longer than its field.
bool gcdfile_build(const GcdFileDesc& desc, std::vector<uint8_t>* out);
// gcdfile_build written to a host file; 0 or -1.
int gcdfile_write_file(const std::string& host_path, const GcdFileDesc& desc);
