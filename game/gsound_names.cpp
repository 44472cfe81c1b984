// The effect names of critters, weapons, scenery and the interface, and the
// interface's named button sounds.
#include <cstdarg>
#include <cstdio>

#include "game/art.h"
#include "game/gsound.h"
#include "game/item.h"
#include "game/object_types.h"
#include "game/proto.h"

namespace {

// A name is at most 12 characters.
char g_name[13];

// Indexed by the action argument, as is kOpenActions: action 4 gives H here and U there.
// kActionCount bounds both, so the two strings and the count have to change together.
constexpr char kWeaponActions[] = "RAOFH";
constexpr char kOpenActions[] = "OCLNU";
constexpr int kActionCount = 5;

enum {
    kAnimStandFidget = 16,
    kAnimStandFidget2 = 17,
    kAnimHitFront = 20,
    kAnimHitBack = 21,
    kAnimTakeOutWeapon = 38,
};

// Formats into the shared buffer, cut at 12 characters, and upper-cases it.
char* build(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result points at g_name, so a caller that needs two names at once has to copy the first. An
// argument must not itself point into g_name, because the buffer is written while the arguments
// are read.
char* build(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(g_name, sizeof g_name, format, args);
    va_end(args);
    if (n < 0) return nullptr;
    for (char* c = g_name; *c != 0; ++c) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
    return g_name;
}

int art_type_of(const Object* obj) { return (obj->fid >> 24) & 0xF; }

// Values outside 0 to 6, negative ones included, fall through to F, the same letter
// target_material gives when it cannot read a proto.
char material_letter(int material) {
    if (material >= 0 && material <= 2) return 'M';
    if (material == 3) return 'W';
    if (material >= 4 && material <= 6) return 'S';
    return 'F';
}

// The pid type decides which part of the proto holds the material, so the type is tested before
// the field is read. Types other than item, scenery and wall give F without a proto lookup.
char target_material(Object* target) {
    Proto* proto = nullptr;
    switch (pid_type(target->pid)) {
        case kPidTypeItem:
            if (proto_ptr(target->pid, &proto) == -1) return 'F';
            return material_letter(proto->item.material);
        case kPidTypeScenery:
            if (proto_ptr(target->pid, &proto) == -1) return 'F';
            return material_letter(proto->scenery.material);
        case kPidTypeWall:
            if (proto_ptr(target->pid, &proto) == -1) return 'F';
            return material_letter(proto->wall.material);
        default:
            return 'F';
    }
}

}  // namespace

char* gsound_build_char_sfx_name(Object* critter, int animation, int extra) {
    if (critter == nullptr) return nullptr;
    char base[kArtNameSize];
    if (art_get_base_name(art_type_of(critter), critter->fid & 0xFFF, base) == -1) return nullptr;
    base[kArtNameSize - 1] = 0;
    // Bits 12 to 15 of the fid hold the weapon code. For the take-out animation the caller passes
    // the code in extra instead, and the fid's code is ignored.
    const int weapon = animation == kAnimTakeOutWeapon ? extra : (critter->fid >> 12) & 0xF;
    char weapon_letter = 0;
    char animation_letter = 0;
    if (art_get_code(animation, weapon, &weapon_letter, &animation_letter) == -1) return nullptr;
    // From here on extra only replaces the letter that art_get_code chose; other values of extra
    // leave that letter alone.
    if ((animation == kAnimStandFidget || animation == kAnimStandFidget2) && extra == 4) animation_letter = 'Z';
    if (animation == kAnimHitFront || animation == kAnimHitBack) {
        if (extra == 2) animation_letter = 'Y';
        if (extra == 3) animation_letter = 'Z';
    }
    return build("%s%c%c", base, animation_letter, weapon_letter);
}

char* gsound_build_ambient_sfx_name(const char* name) {
    if (name == nullptr) return nullptr;
    // The width 6 pads on the left with spaces and does not shorten: "wind" becomes "A  WIND1". A
    // name of 11 or more characters pushes the final 1 past the 12 character limit.
    return build("A%6s%1d", name, 1);
}

char* gsound_build_interface_sfx_name(const char* name) {
    if (name == nullptr) return nullptr;
    return build("N%6s%1d", name, 1);
}

char* gsound_build_weapon_sfx_name(int action, Object* weapon, int hit_mode, Object* target) {
    if (action < 0 || action >= kActionCount || weapon == nullptr) return nullptr;
    int digit = 1;
    // The digit is 2 only for actions 1, 3 and 4 with a hit mode other than 0, 2 and 4; actions 0
    // and 2 keep 1 whatever the hit mode.
    if (action != 0 && action != 2 && hit_mode != 0 && hit_mode != 2 && hit_mode != 4) digit = 2;
    char material = 'X';
    // Only action 4 with a target looks up a material; otherwise, and for damage types 3, 5 and 6,
    // the letter stays X.
    if (action == 4 && target != nullptr) {
        const int damage_type = item_weapon_damage_type(nullptr, weapon);
        if (damage_type != 3 && damage_type != 5 && damage_type != 6) material = target_material(target);
    }
    // Action 4, hit mode 1, sound id 'A' and a target of material 3 give "WHA2WXX1".
    return build("W%c%c%1d%cXX%1d", kWeaponActions[action], item_weapon_sound_id(weapon), digit, material, 1);
}

char* gsound_build_scenery_sfx_name(int flag, int action, const char* name) {
    if (action < 0 || action >= kActionCount || name == nullptr) return nullptr;
    return build("S%c%c%4s%1d", flag != 0 ? 'P' : 'A', kOpenActions[action], name, 1);
}

char* gsound_build_open_sfx_name(Object* obj, int action) {
    if (action < 0 || action >= kActionCount || obj == nullptr) return nullptr;
    Proto* proto = nullptr;
    // A failed proto lookup does not fail the call: the sound code becomes 'A'. The type checks
    // below keep the scenery or item part from being read for an object of another type.
    const bool read = proto_ptr(obj->pid, &proto) != -1;
    if (art_type_of(obj) == kArtTypeScenery) {
        const char code = read && pid_type(obj->pid) == kPidTypeScenery ? proto->scenery.sound_code : 'A';
        return build("S%cDOORS%c", kOpenActions[action], code);
    }
    const char code = read && pid_type(obj->pid) == kPidTypeItem ? proto->item.sound_code : 'A';
    return build("I%cCNTNR%c", kOpenActions[action], code);
}

void gsound_play_button1_press(int, int) { gsound_play_sfx_file("ib1p1xx1"); }
void gsound_play_button1_release(int, int) { gsound_play_sfx_file("ib1lu1x1"); }
void gsound_play_button2_press(int, int) { gsound_play_sfx_file("ib2p1xx1"); }
void gsound_play_button2_release(int, int) { gsound_play_sfx_file("ib2lu1x1"); }
void gsound_play_button3_press(int, int) { gsound_play_sfx_file("ib3p1xx1"); }
void gsound_play_button3_release(int, int) { gsound_play_sfx_file("ib3lu1x1"); }
void gsound_play_toggle(int, int) { gsound_play_sfx_file("toggle"); }
