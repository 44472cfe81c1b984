/*
 * Turns description structs into the bytes of a saved game and lays them out as a slot folder on
 * the host. savefile_write_slot checks the slot number, has savefile_build produce the main file,
 * takes the folder from savefile_slot_dir and packs each extra file with savefile_gzip. The combat
 * and AI block builders stand apart and return bytes that a caller can place in
 * SaveFileDesc::rest. Numbers go out big-endian through put16 and put32. Fields carry no tags, so
 * the order of the calls is the file format.
 */
#include "tools/lib/savefile.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "tools/lib/hostfile.h"

namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The shift counts down from 24 so that the high byte goes first: 0x01020304 becomes 01 02 03 04.
// It must be signed, since the loop ends when it reaches -8.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

bool put_text(std::vector<uint8_t>& out, const std::string& text, size_t field, const char* what,
              std::string* error) {
    // Refused rather than cut off, because one byte too many would move every later field. A text
    // exactly as long as its field passes.
    if (text.size() > field) {
        *error = std::string(what) + " is longer than its " + std::to_string(field) + " bytes";
        return false;
    }
    out.insert(out.end(), text.begin(), text.end());
    out.insert(out.end(), field - text.size(), 0);
    return true;
}

}  // namespace

// Builds into a local vector and hands it over only at the end, so a failure leaves the caller's
// vector as it was. error may be null.
bool savefile_build(const SaveFileDesc& desc, std::vector<uint8_t>* out_bytes, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    std::vector<uint8_t> out;
    if (!put_text(out, desc.signature, 24, "the signature", error)) return false;
    put16(out, desc.version_major);
    put16(out, desc.version_minor);
    out.push_back(static_cast<uint8_t>(desc.version_letter));
    if (!put_text(out, desc.character_name, 32, "the name", error)) return false;
    if (!put_text(out, desc.comment, 30, "the comment", error)) return false;
    put16(out, desc.real_day);
    put16(out, desc.real_month);
    put16(out, desc.real_year);
    put32(out, static_cast<uint32_t>(desc.real_time));
    // The game date goes month first, whereas the real date above goes day first.
    put16(out, desc.game_month);
    put16(out, desc.game_day);
    put16(out, desc.game_year);
    put32(out, desc.game_time);
    put16(out, desc.elevation);
    put16(out, desc.map);
    if (!put_text(out, desc.map_file_name, 16, "the map file name", error)) return false;
    // The fields so far take 131 bytes and the picture 29792, so the resize further down adds 128
    // zeros to reach 30051.
    if (desc.thumbnail.empty()) {
        out.insert(out.end(), kSaveFileThumbnailSize, 0);
    } else if (desc.thumbnail.size() == kSaveFileThumbnailSize) {
        out.insert(out.end(), desc.thumbnail.begin(), desc.thumbnail.end());
    } else {
        *error = "the thumbnail is not 224 x 133";
        return false;
    }
    // The header's last bytes after the picture are unused.
    out.resize(kSaveFileHeaderSize, 0);

    put32(out, static_cast<uint32_t>(desc.player_cid));
    for (int32_t v : desc.global_vars) put32(out, static_cast<uint32_t>(v));
    // map_count replaces only the number written, not the names after it: three names with
    // map_count 5 give a count of 5 followed by three names.
    put32(out, static_cast<uint32_t>(desc.map_count.value_or(static_cast<int32_t>(desc.map_names.size()))));
    for (const std::string& name : desc.map_names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    put32(out, static_cast<uint32_t>(desc.automap_length));
    // The second copy comes from the same vector as the first, so the two cannot differ.
    for (int32_t v : desc.global_vars) put32(out, static_cast<uint32_t>(v));
    out.insert(out.end(), desc.rest.begin(), desc.rest.end());
    *out_bytes = std::move(out);
    return true;
}

std::vector<uint8_t> savefile_gzip(const std::vector<uint8_t>& bytes) {
    z_stream z{};
    // 15 window bits plus 16: a gzip header and trailer around the stream.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The whole stream must fit in a single deflate call, hence a buffer of zlib's upper bound
    // with 32 bytes to spare.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 32);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Anything but Z_STREAM_END means an incomplete stream. Empty input still gives a gzip header
    // and trailer, so an empty result means failure and not empty data.
    if (rc != Z_STREAM_END) return {};
    return out;
}

std::string savefile_slot_dir(const std::string& save_root, int slot) {
    char name[16];
    // Two digits at least: 3 gives "SLOT03" and 10 gives "SLOT10".
    std::snprintf(name, sizeof name, "SLOT%02d", slot);
    return save_root + "/SAVEGAME/" + name;
}

int savefile_write_slot(const std::string& save_root, const SaveSlotDesc& desc, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    if (desc.slot < 1 || desc.slot > 10) {
        *error = "slot " + std::to_string(desc.slot) + " is not 1-10";
        return -1;
    }
    std::vector<uint8_t> dat;
    // Built before any folder is made, so a description that cannot be built leaves the disk
    // untouched.
    if (!savefile_build(desc.save, &dat, error)) return -1;
    const std::string dir = savefile_slot_dir(save_root, desc.slot);
    hostfile_make_dirs(dir + "/proto/critters");
    hostfile_make_dirs(dir + "/proto/items");
    for (const auto& [name, bytes] : desc.files) {
        // Both kinds of separator are refused, which keeps each entry directly in the slot folder.
        if (name.empty() || name.find_first_of("/\\") != std::string::npos) {
            *error = "\"" + name + "\" is not a plain file name";
            return -1;
        }
        const std::vector<uint8_t> packed = savefile_gzip(bytes);
        if (packed.empty() || !hostfile_write((dir + "/" + name).c_str(), packed)) {
            *error = "cannot write " + dir + "/" + name;
            return -1;
        }
    }
    // SAVE.DAT goes out uncompressed and last. When an earlier file fails, those before it stay on
    // disk but no new SAVE.DAT is written.
    if (!hostfile_write((dir + "/SAVE.DAT").c_str(), dat)) {
        *error = "cannot write " + dir + "/SAVE.DAT";
        return -1;
    }
    return 0;
}

std::vector<uint8_t> savefile_combat_block(const SaveCombatDesc& desc) {
    std::vector<uint8_t> out;
    put32(out, desc.flags);
    // The default flags value 2 has bit 0 clear, so a default description gives just 4 bytes.
    if ((desc.flags & 1) == 0) return out;
    const int32_t total = desc.total.value_or(static_cast<int32_t>(desc.cids.size()));
    for (int32_t w : {desc.running_animations, desc.free_move, desc.experience, desc.in_sequence, desc.waiting, total,
                      desc.player_cid}) {
        put32(out, static_cast<uint32_t>(w));
    }
    for (int32_t cid : desc.cids) put32(out, static_cast<uint32_t>(cid));
    // Records set by the caller are written as given, even if their number differs from the ids.
    // With bit 0 set, two ids and default records, the block is 32 + 2 * 4 + 2 * 16 = 72 bytes.
    const std::vector<SaveCombatRecord> records =
        desc.records.value_or(std::vector<SaveCombatRecord>(desc.cids.size()));
    for (const SaveCombatRecord& r : records) {
        for (int32_t w : {r.run_from, r.target, r.held_item, r.spare}) put32(out, static_cast<uint32_t>(w));
    }
    return out;
}

std::vector<uint8_t> savefile_ai_block(const std::vector<SaveAiPacketDesc>& packets) {
    std::vector<uint8_t> out;
    // Each packet takes 20 + 16 + 9 = 45 words, or 180 bytes. No packet count is written, and an
    // empty list gives no bytes.
    for (const SaveAiPacketDesc& p : packets) {
        for (int32_t w : {p.packet_num, p.max_dist, p.min_to_hit, p.min_hp, p.aggression, p.hurt_too_much,
                          p.secondary_freq, p.called_freq, p.font, p.color, p.outline_color, p.chance, p.run_start,
                          p.run_end, p.move_start, p.move_end, p.attack_start, p.attack_end, p.miss_start,
                          p.miss_end}) {
            put32(out, static_cast<uint32_t>(w));
        }
        // Start and end alternate for each of the eight hit entries; the two arrays are not
        // written one after the other.
        for (int i = 0; i < 8; ++i) {
            put32(out, static_cast<uint32_t>(p.hit_start[i]));
            put32(out, static_cast<uint32_t>(p.hit_end[i]));
        }
        for (int32_t w : {p.area_attack_mode, p.best_weapon, p.distance, p.attack_who, p.chem_use, p.run_away_mode,
                          p.chem_primary_desire[0], p.chem_primary_desire[1], p.chem_primary_desire[2]}) {
            put32(out, static_cast<uint32_t>(w));
        }
    }
    return out;
}
