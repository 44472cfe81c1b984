/*
 * Builds binary prototype files from descriptions and lays out the tree around them: the
 * prototypes, a list per type and the message files. One ordered field table per type and subtype
 * drives everything, since the builder checks names against it and writes values in its order. The
 * text parser produces descriptions and runs each through the builder as a check. The tree is
 * first made in memory and then written to the host, so a bad description is found before any file
 * is touched.
 */
#include "tools/lib/protofile.h"

#include <cstdio>
#include <sstream>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tools/lib/desctext.h"

namespace {

// The position here is the type number, which protofile_fields switches on and which becomes the
// top byte of a default pid. Reordering the names would change the files; the type names below
// must keep the same order.
constexpr const char* kFolders[kProtoFileTypes] = {"items", "critters", "scenery",
                                                   "walls", "tiles",    "misc"};
constexpr const char* kTypeNames[kProtoFileTypes] = {"item", "critter", "scenery",
                                                     "wall", "tile",    "misc"};
// Positions are the subtype numbers, so they must match the cases in protofile_fields and are
// written as the subtype field.
const std::vector<std::string> kItemSubtypes = {"armor", "container", "drug", "weapon",
                                                "ammo",  "misc",      "key"};
const std::vector<std::string> kScenerySubtypes = {"door",        "stairs",    "elevator",
                                                   "ladder_down", "ladder_up", "generic"};

void add_words(std::vector<ProtoFileField>& out, std::initializer_list<const char*> names) {
    for (const char* n : names) out.push_back({n, 4});
}

// The numbered words of a group: "<prefix>0" .. "<prefix>(count - 1)".
void add_numbered(std::vector<ProtoFileField>& out, const char* prefix, int count) {
    for (int i = 0; i < count; i++) out.push_back({std::string(prefix) + std::to_string(i), 4});
}

// The full head is 8 words. Tiles go without the two light words and have 6; misc prototypes go
// without the script and have 7.
void add_head(std::vector<ProtoFileField>& out, bool light, bool script) {
    add_words(out, {"pid", "message_id", "fid"});
    if (light) add_words(out, {"light_radius", "light_intensity"});
    add_words(out, {"flags", "action_flags"});
    if (script) add_words(out, {"script"});
}

int find_name(const std::vector<std::string>& names, const std::string& word) {
    for (size_t i = 0; i < names.size(); i++) {
        if (names[i] == word) return static_cast<int>(i);
    }
    return -1;
}

// Values for fields the description leaves out. A critter (type 1) with index 5 gets pid
// 0x01000005 and message_id 500. The spacing of 100 leaves room for the description text, which
// takes the number after the name's. The -1 defaults come out as 0xFFFFFFFF.
int64_t default_value(const ProtoFileDesc& desc, const std::string& field) {
    if (field == "pid") return (static_cast<int64_t>(desc.type) << 24) | desc.index;
    if (field == "message_id") return static_cast<int64_t>(desc.index) * 100;
    if (field == "script" || field == "head_fid") return -1;
    if (field == "subtype") return desc.subtype;
    return 0;
}

void put_be32(std::vector<uint8_t>* out, uint32_t v) {
    out->push_back(static_cast<uint8_t>(v >> 24));
    out->push_back(static_cast<uint8_t>(v >> 16));
    out->push_back(static_cast<uint8_t>(v >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

// Creates each parent in turn: "a/b" makes "a", then "a/b". Starting at 1 keeps a leading slash
// from giving an empty path. Results are ignored, so a directory that could not be made shows up
// when a file in it is written.
void make_dirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') plat_mkdir(path.substr(0, i).c_str());
    }
}

}  // namespace

const char* protofile_folder(int type) {
    return type >= 0 && type < kProtoFileTypes ? kFolders[type] : "";
}

// The order of the fields is the byte order of the file, so moving or inserting one shifts
// everything behind it. An empty result means an unknown type or subtype; the subtype matters for
// items and scenery alone.
std::vector<ProtoFileField> protofile_fields(int type, int subtype) {
    std::vector<ProtoFileField> f;
    switch (type) {
        case 0: {
            if (subtype < 0 || subtype > 6) return {};
            add_head(f, true, true);
            add_words(f, {"subtype", "material", "size", "weight", "cost", "inventory_fid"});
            // The sound takes one byte and no padding follows, so later words are unaligned. A key
            // is 14 words, this byte and key_code: 61 bytes.
            f.push_back({"sound", 1});
            switch (subtype) {
                case 0:
                    add_words(f, {"armor_class"});
                    add_numbered(f, "resistance", 7);
                    add_numbered(f, "threshold", 7);
                    add_words(f, {"perk", "male_art", "female_art"});
                    break;
                case 1: add_words(f, {"max_size", "open_flags"}); break;
                case 2:
                    add_words(f, {"stat0", "stat1", "stat2", "amount0", "amount1", "amount2",
                                  "duration1", "amount1_0", "amount1_1", "amount1_2", "duration2",
                                  "amount2_0", "amount2_1", "amount2_2", "addiction_chance",
                                  "withdrawal_effect", "withdrawal_onset"});
                    break;
                case 3:
                    add_words(f, {"animation_code", "min_damage", "max_damage", "damage_type",
                                  "range_primary", "range_secondary", "projectile_pid",
                                  "min_strength", "ap_primary", "ap_secondary", "critical_failure",
                                  "perk", "burst", "caliber", "ammo_pid", "ammo_capacity"});
                    f.push_back({"weapon_sound", 1});
                    break;
                case 4:
                    add_words(f, {"caliber", "rounds", "ac_modifier", "dr_modifier",
                                  "damage_multiplier", "damage_divisor"});
                    break;
                case 5: add_words(f, {"power_pid", "power_caliber", "charges"}); break;
                case 6: add_words(f, {"key_code"}); break;
            }
            break;
        }
        // A critter has no one-byte field: 8 head words, 4 more, 35 + 35 + 18 numbered ones and 4
        // at the end make 104 words, or 416 bytes.
        case 1:
            add_head(f, true, true);
            add_words(f, {"head_fid", "ai_packet", "team", "critter_flags"});
            add_numbered(f, "base", 35);
            add_numbered(f, "bonus", 35);
            add_numbered(f, "skill", 18);
            add_words(f, {"body_type", "kill_experience", "kill_type", "damage_type"});
            break;
        case 2:
            if (subtype < 0 || subtype > 5) return {};
            add_head(f, true, true);
            add_words(f, {"subtype", "material"});
            f.push_back({"sound", 1});
            switch (subtype) {
                case 0: add_words(f, {"open_flags", "door_spare"}); break;
                case 1: add_words(f, {"destination_tile", "destination_map"}); break;
                case 2: add_words(f, {"elevator_type", "elevator_level"}); break;
                case 3:
                case 4: add_words(f, {"destination_tile"}); break;
                case 5: add_words(f, {"generic_value"}); break;
            }
            break;
        case 3:
            add_head(f, true, true);
            add_words(f, {"material"});
            break;
        case 4:
            add_head(f, false, true);
            add_words(f, {"material"});
            break;
        case 5: add_head(f, true, false); break;
        default: break;
    }
    return f;
}

// Needs a non-null error. An unknown field name fails before bytes is cleared, but a value out of
// range leaves the fields written so far in it.
bool protofile_build(const ProtoFileDesc& desc, std::vector<uint8_t>* bytes, std::string* error) {
    std::vector<ProtoFileField> fields = protofile_fields(desc.type, desc.subtype);
    if (fields.empty()) {
        *error = "unknown type or subtype";
        return false;
    }
    for (const auto& [name, value] : desc.values) {
        bool known = false;
        for (const ProtoFileField& f : fields) known = known || name == f.name;
        if (!known) {
            *error = "no field " + name + " in this prototype";
            return false;
        }
    }
    bytes->clear();
    for (const ProtoFileField& f : fields) {
        auto it = desc.values.find(f.name);
        int64_t v = it != desc.values.end() ? it->second : default_value(desc, f.name);
        if (f.bytes == 1) {
            // Signed and unsigned spellings are both accepted, so -1 and 255 give the same byte
            // 0xFF. The word check below works alike.
            if (v < -128 || v > 255) {
                *error = f.name + " does not fit a byte";
                return false;
            }
            bytes->push_back(static_cast<uint8_t>(v));
        } else {
            if (v < INT32_MIN || v > UINT32_MAX) {
                *error = f.name + " does not fit a word";
                return false;
            }
            put_be32(bytes, static_cast<uint32_t>(v));
        }
    }
    return true;
}

std::string protofile_file_name(const ProtoFileDesc& desc) {
    if (!desc.file.empty()) return desc.file;
    char name[32];
    // Index 5 gives "00000005.pro".
    std::snprintf(name, sizeof name, "%08d.pro", desc.index);
    return name;
}

bool protofile_parse(const std::string& text, std::vector<ProtoFileDesc>* out, std::string* error) {
    out->clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& why) {
        *error = "line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        number++;
        std::vector<std::string> w = desc_words(line);
        if (w.empty()) continue;
        if (w[0] == "proto") {
            if (w.size() < 4 || w.size() > 5) return fail("proto TYPE SUBTYPE INDEX [FILE]");
            ProtoFileDesc desc;
            desc.type = find_name({kTypeNames, kTypeNames + kProtoFileTypes}, w[1]);
            if (desc.type < 0) return fail("unknown type " + w[1]);
            if (desc.type == 0) {
                desc.subtype = find_name(kItemSubtypes, w[2]);
            } else if (desc.type == 2) {
                desc.subtype = find_name(kScenerySubtypes, w[2]);
            } else {
                // Types without subtypes must say "-" in that place; anything else becomes -1 and
                // fails below.
                desc.subtype = w[2] == "-" ? 0 : -1;
            }
            if (desc.subtype < 0) return fail("unknown subtype " + w[2]);
            long long index;
            // The index shares a 32-bit pid with the type in the top byte, so it must fit 24 bits.
            // It starts at 1 because it is also a line number in the type's list.
            if (!desc_number(w[3], 1, 0xFFFFFF, &index)) return fail("bad index " + w[3]);
            desc.index = static_cast<int>(index);
            if (w.size() == 5) desc.file = w[4];
            out->push_back(desc);
            continue;
        }
        if (out->empty()) return fail("a field before the first proto line");
        ProtoFileDesc& desc = out->back();
        if (w[0] == "name" || w[0] == "description") {
            // The text is cut from the raw line rather than joined from the words, so the spacing
            // inside it survives.
            size_t at = line.find(w[0]) + w[0].size();
            size_t start = line.find_first_not_of(" \t", at);
            std::string rest = start == std::string::npos ? "" : line.substr(start);
            (w[0] == "name" ? desc.name : desc.description) = rest;
            continue;
        }
        if (w.size() != 2) return fail("FIELD VALUE");
        long long v;
        if (!desc_number(w[1], INT32_MIN, UINT32_MAX, &v)) return fail("bad value " + w[1]);
        desc.values[w[0]] = v;
    }
    // Field names and byte ranges depend on the type, so they are checked here by a trial build.
    // These errors carry no line number, and out keeps the parsed entries.
    for (const ProtoFileDesc& desc : *out) {
        std::vector<uint8_t> scratch;
        if (!protofile_build(desc, &scratch, error)) return false;
    }
    return true;
}

// Each type gets a list and a message file even when it has no prototypes. *files is replaced only
// on success.
int protofile_tree_files(const ProtoFileTree& tree, std::vector<ProtoFileTreeFile>* files,
                         std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    std::vector<ProtoFileTreeFile> out;
    auto add_text = [&out](const std::string& path, const std::string& text) {
        out.push_back({path, std::vector<uint8_t>(text.begin(), text.end())});
    };
    const std::string msg_dir = "text/" + tree.language + "/game";
    for (int type = 0; type < kProtoFileTypes; type++) {
        const std::string dir = std::string("proto/") + kFolders[type];
        std::vector<std::string> lines(static_cast<size_t>(tree.list_lines[type]));
        std::ostringstream messages;
        for (const ProtoFileDesc& desc : tree.protos) {
            if (desc.type != type) continue;
            // Line n of the list names the prototype with index n, so the list grows to the
            // highest index and gaps get filler names. Indexes 1 and 3 with no minimum length give
            // "00000001.pro", "missing2.pro" and "00000003.pro".
            if (lines.size() < static_cast<size_t>(desc.index)) lines.resize(desc.index);
            lines[desc.index - 1] = protofile_file_name(desc);
            std::vector<uint8_t> bytes;
            if (!protofile_build(desc, &bytes, error)) return -1;
            out.push_back({dir + "/" + protofile_file_name(desc), std::move(bytes)});
            // The message number must equal the one in the prototype's bytes, so an explicit
            // message_id wins here too.
            auto it = desc.values.find("message_id");
            int64_t id = it != desc.values.end() ? it->second : default_value(desc, "message_id");
            if (!desc.name.empty()) messages << "{" << id << "}{}{" << desc.name << "}\n";
            if (!desc.description.empty())
                messages << "{" << id + 1 << "}{}{" << desc.description << "}\n";
        }
        std::string list;
        for (size_t i = 0; i < lines.size(); i++) {
            list += (lines[i].empty() ? "missing" + std::to_string(i + 1) + ".pro" : lines[i]) + "\n";
        }
        add_text(dir + "/" + kFolders[type] + ".lst", list);
        // Four letters of the folder name make the file name: critters gives "pro_crit.msg", items
        // "pro_item.msg".
        std::string msg_name = std::string("pro_") + std::string(kFolders[type]).substr(0, 4) + ".msg";
        add_text(msg_dir + "/" + msg_name, messages.str());
    }
    std::string main = "{10}{}{" + tree.fallback + "}\n";
    for (const auto& [number, text] : tree.main_messages) main += "{" + std::to_string(number) + "}{}{" + text + "}\n";
    add_text(msg_dir + "/proto.msg", main);
    *files = std::move(out);
    return 0;
}

int protofile_write_tree(const std::string& host_root, const ProtoFileTree& tree, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    std::vector<ProtoFileTreeFile> files;
    if (protofile_tree_files(tree, &files, error) != 0) return -1;
    // These directories must match the paths protofile_tree_files makes. A failed write below
    // stops at once and leaves the files already written.
    make_dirs(host_root + "/text/" + tree.language + "/game");
    for (int type = 0; type < kProtoFileTypes; type++) make_dirs(host_root + "/proto/" + kFolders[type]);
    for (const ProtoFileTreeFile& f : files) {
        const std::string path = host_root + "/" + f.path;
        if (plat_test_write_file(path.c_str(), f.bytes.data(), f.bytes.size()) != 0) {
            *error = "cannot write " + path;
            return -1;
        }
    }
    return 0;
}
