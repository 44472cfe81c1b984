/*
 * Writes the world map's data from plain descriptions: three text tables from one WmfWorld, a bit
 * mask from rectangles and a big-endian block from a WmfState. Each table function fills its own
 * Out, which gathers the text and remembers the first broken limit, and ends in finish, which
 * hands both to the caller. A broken limit doesn't stop the building; it only turns the result
 * false. wmf_write builds the three tables before it touches the disk, so a refused world leaves
 * the folder as it was. The mask and block functions stand apart from this and check nothing.
 */
#include "tools/lib/worldmapfile.h"

#include <algorithm>
#include <cstdio>

#include "tools/lib/hostfile.h"

namespace {

// The word lists that Out::word checks against. The match is exact, so case counts: "Yes" is
// refused where "yes" passes.
const std::vector<std::string> kSwitch = {"off", "on"};
const std::vector<std::string> kFlag = {"no", "yes"};
const std::vector<std::string> kSize = {"small", "medium", "large"};
const std::vector<std::string> kFill = {"no_fill", "fill_n",  "fill_s",  "fill_e", "fill_w",
                                        "fill_nw", "fill_ne", "fill_sw", "fill_se"};
const std::vector<std::string> kFrequency = {"none", "rare", "uncommon", "common", "frequent", "forced"};
const std::vector<std::string> kScenery = {"none", "light", "normal", "heavy"};
// The keys of the [data] section, in the order of WmfWorld::frequencies.
const char* kFrequencyKeys[] = {"none", "rare", "uncommon", "common", "frequent", "forced"};

// A text being built together with its verdict. Once ok is false it stays false, whatever is added
// later.
struct Out {
    std::string text;
    std::string error;
    bool ok = true;

    // Keeps the first reason only, so the message names the earliest problem and not one that came
    // after it.
    void fail(const std::string& why) {
        if (ok) error = why;
        ok = false;
    }
    void line(const std::string& l) {
        // The limit leaves out the newline. The message quotes the first 40 characters, enough to
        // find the line.
        if (l.size() > 255) fail("line over 255 characters: " + l.substr(0, 40));
        text += l;
        text += "\n";
    }
    void section(const std::string& name) {
        // The blank line comes before each heading, so a table's text begins with an empty line.
        text += "\n";
        line("[" + name + "]");
    }
    void key(const std::string& k, const std::string& v) { line(k + "=" + v); }
    // Only checks the length; the caller writes the name itself, often as part of a longer line.
    void name(const std::string& n) {
        if (n.size() > 39) fail("name over 39 characters: " + n);
    }
    // An empty word fails too, as no list holds one. Callers skip optional values that are empty
    // before they come here.
    void word(const std::string& w, const std::vector<std::string>& list) {
        if (std::find(list.begin(), list.end(), w) == list.end()) fail("not a word of its list: " + w);
    }
};

std::string num(int v) { return std::to_string(v); }

// Pads with zeros to at least the width and never cuts: pad(7, 3) is "007", pad(1234, 3) is
// "1234".
std::string pad(int n, int width) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, n);
    return buffer;
}

// The text is handed over even after a failure, so only the return value tells whether it may be
// used. error is left alone on success.
bool finish(Out& out, std::string* text, std::string* error) {
    if (text != nullptr) *text = out.text;
    if (!out.ok && error != nullptr) *error = out.error;
    return out.ok;
}

}  // namespace

WmfTile wmf_tile(int art, const WmfSubtile& subtile) {
    WmfTile tile;
    tile.art = art;
    for (auto& row : tile.subtiles) {
        for (WmfSubtile& sub : row) sub = subtile;
    }
    return tile;
}

bool wmf_maps_text(const WmfWorld& world, std::string* text, std::string* error) {
    Out out;
    for (size_t i = 0; i < world.maps.size(); ++i) {
        const WmfMap& m = world.maps[i];
        // The map's place in the vector is its number, so inserting a map in the middle renumbers
        // those after it.
        out.section("Map " + pad(static_cast<int>(i), 3));
        out.name(m.lookup_name);
        out.name(m.map_name);
        out.name(m.music);
        out.key("lookup_name", m.lookup_name);
        out.key("map_name", m.map_name);
        if (!m.music.empty()) out.key("music", m.music);
        // The pairs are joined on one line as "wind:40, birds:60", so a long list can break the
        // line limit.
        if (!m.ambient.empty()) {
            std::string v;
            for (const auto& [name, chance] : m.ambient) {
                out.name(name);
                if (!v.empty()) v += ", ";
                v += name + ":" + num(chance);
            }
            out.key("ambient_sfx", v);
        }
        // Pointers to the members let one loop check and write the three flags; an empty one
        // leaves its key out.
        const std::pair<const char*, const std::string*> flags[] = {
            {"saved", &m.saved}, {"dead_bodies_age", &m.dead_bodies_age}, {"korvex_active", &m.korvex_active}};
        for (const auto& [key, value] : flags) {
            if (value->empty()) continue;
            out.word(*value, kFlag);
            out.key(key, *value);
        }
        if (!m.can_rest_here.empty()) {
            // A wrong count is noted but the words are still checked and written, like other
            // failures here.
            if (m.can_rest_here.size() != 3) out.fail("can_rest_here needs three words");
            std::string v;
            for (const std::string& w : m.can_rest_here) {
                out.word(w, kFlag);
                if (!v.empty()) v += ", ";
                v += w;
            }
            out.key("can_rest_here", v);
        }
        if (m.start_points.size() > 15) out.fail("more than 15 random start points");
        for (size_t k = 0; k < m.start_points.size(); ++k) {
            // An elevation of 1 and tile 20100 as the first point give
            // "random_start_point_0=elev:1, tile_num:20100".
            out.key("random_start_point_" + num(static_cast<int>(k)),
                    "elev:" + num(m.start_points[k].first) + ", tile_num:" + num(m.start_points[k].second));
        }
    }
    return finish(out, text, error);
}

bool wmf_city_text(const WmfWorld& world, std::string* text, std::string* error) {
    Out out;
    // At least 49 areas are written: with 3 given, numbers 3 to 48 are placeholders. The explicit
    // size_t is needed because 49 is an int and std::max wants one type.
    const size_t count = std::max<size_t>(49, world.areas.size());
    for (size_t i = 0; i < count; ++i) {
        // Declared inside the loop so that the reference below stays valid for the whole round.
        // Its shown is false, which writes start_state as off.
        WmfArea placeholder;
        placeholder.name = "Area " + num(static_cast<int>(i));
        placeholder.size = "small";
        const WmfArea& a = i < world.areas.size() ? world.areas[i] : placeholder;
        out.section("Area " + pad(static_cast<int>(i), 2));
        out.name(a.name);
        out.key("area_name", a.name);
        out.key("world_pos", num(a.x) + ", " + num(a.y));
        out.key("start_state", a.shown ? "on" : "off");
        if (!a.lock_state.empty()) {
            out.word(a.lock_state, kSwitch);
            out.key("lock_state", a.lock_state);
        }
        // Unlike lock_state the size is required, so an empty one is refused.
        out.word(a.size, kSize);
        out.key("size", a.size);
        out.key("townmap_art_idx", num(a.townmap_art));
        if (a.label_art != -1) out.key("townmap_label_art_idx", num(a.label_art));
        if (a.entrances.size() > 10) out.fail("more than 10 entrances");
        for (size_t e = 0; e < a.entrances.size(); ++e) {
            const WmfEntrance& en = a.entrances[e];
            out.name(en.map);
            // The order of the seven values is fixed: state, x, y, map, elevation, tile,
            // orientation. A default entrance with map "Den" gives "on, -1, -1, Den, 0, -1, 0".
            out.key("entrance_" + num(static_cast<int>(e)),
                    std::string(en.on ? "on" : "off") + ", " + num(en.x) + ", " + num(en.y) + ", " + en.map + ", " +
                        num(en.elevation) + ", " + num(en.tile) + ", " + num(en.orientation));
        }
    }
    return finish(out, text, error);
}

bool wmf_worldmap_text(const WmfWorld& world, std::string* text, std::string* error) {
    Out out;
    out.section("data");
    // Stops at six, the number of keys; a shorter list just writes fewer of them.
    for (size_t i = 0; i < world.frequencies.size() && i < 6; ++i) {
        out.key(kFrequencyKeys[i], num(world.frequencies[i]));
    }
    if (!world.terrains.empty()) {
        std::string v;
        for (const WmfTerrain& t : world.terrains) {
            out.name(t.name);
            if (!v.empty()) v += ", ";
            v += t.name + ":" + num(t.difficulty);
        }
        out.key("terrain_types", v);
    }
    for (const WmfTerrain& t : world.terrains) {
        // A terrain without maps gets no section, though it is still named in terrain_types above.
        if (t.maps.empty()) continue;
        out.section("Random Maps: " + t.name);
        for (size_t k = 0; k < t.maps.size(); ++k) out.key("map_" + pad(static_cast<int>(k), 2), t.maps[k]);
    }
    for (size_t n = 0; n < world.tables.size(); ++n) {
        const WmfTable& table = world.tables[n];
        out.section("Encounter Table " + num(static_cast<int>(n)));
        out.name(table.lookup_name);
        out.key("lookup_name", table.lookup_name);
        if (!table.maps.empty()) {
            std::string v;
            for (const std::string& m : table.maps) {
                out.name(m);
                if (!v.empty()) v += ", ";
                v += m;
            }
            out.key("maps", v);
        }
        for (size_t e = 0; e < table.entries.size(); ++e) {
            const WmfEntry& en = table.entries[e];
            // The tokens go into one line in a fixed order, and the optional ones bring their own
            // leading comma. Chance 30, counter 2 and special give "chance:30, counter:2, special,
            // enc:..." when no map is set. The line limit applies to the whole entry.
            std::string v = "chance:" + num(en.chance);
            if (en.counter != -1) v += ", counter:" + num(en.counter);
            if (en.special) v += ", special";
            if (!en.map.empty()) v += ", map:" + en.map;
            v += ", enc:" + en.groups;
            if (!en.scenery.empty()) {
                out.word(en.scenery, kScenery);
                v += ", scenery:" + en.scenery;
            }
            if (!en.conditions.empty()) v += ", " + en.conditions;
            out.key("enc_" + pad(static_cast<int>(e), 2), v);
        }
    }
    for (const WmfType& type : world.types) {
        out.name(type.name);
        out.section("Encounter: " + type.name);
        if (!type.position.empty()) out.key("position", type.position);
        for (size_t r = 0; r < type.rows.size(); ++r) out.key("type_" + pad(static_cast<int>(r), 2), type.rows[r]);
        if (type.team != -1) out.key("team_num", num(type.team));
    }
    out.section("Tile Data");
    out.key("num_horizontal_tiles", num(world.tiles_per_row));
    for (size_t n = 0; n < world.tiles.size(); ++n) {
        const WmfTile& tile = world.tiles[n];
        out.section("Tile " + num(static_cast<int>(n)));
        out.key("art_idx", num(tile.art));
        if (!tile.walk_mask.empty()) {
            out.name(tile.walk_mask);
            out.key("walk_mask_name", tile.walk_mask);
        }
        if (tile.encounter_difficulty != 0) out.key("encounter_difficulty", num(tile.encounter_difficulty));
        // The key puts the column first although the array is indexed by row first: row 2, column
        // 5 is written as "5_2".
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 7; ++col) {
                const WmfSubtile& s = tile.subtiles[row][col];
                out.word(s.fill, kFill);
                out.word(s.morning, kFrequency);
                out.word(s.afternoon, kFrequency);
                out.word(s.night, kFrequency);
                out.key(num(col) + "_" + num(row),
                        s.terrain + ", " + s.fill + ", " + s.morning + ", " + s.afternoon + ", " + s.night + ", " +
                            s.table);
            }
        }
    }
    return finish(out, text, error);
}

bool wmf_write(const std::string& folder, const WmfWorld& world, std::string* error) {
    std::string maps;
    std::string city;
    std::string worldmap;
    // Stops at the first table that fails, so error holds that table's message.
    if (!wmf_maps_text(world, &maps, error) || !wmf_city_text(world, &city, error) ||
        !wmf_worldmap_text(world, &worldmap, error)) {
        return false;
    }
    // The folder must exist before the files are written into it.
    hostfile_make_dirs(folder + "/data");
    const std::pair<const char*, const std::string*> files[] = {
        {"/data/maps.txt", &maps}, {"/data/city.txt", &city}, {"/data/worldmap.txt", &worldmap}};
    for (const auto& [name, text] : files) {
        // A failure here stops the loop, but files already written stay in place.
        if (!hostfile_write((folder + name).c_str(), std::vector<uint8_t>(text->begin(), text->end()))) {
            if (error != nullptr) *error = std::string("cannot write ") + name;
            return false;
        }
    }
    return true;
}

std::vector<uint8_t> wmf_mask(const std::vector<WmfRect>& blocked) {
    // 44 bytes a row cover 350 pixels at 8 pixels a byte, for 300 rows.
    std::vector<uint8_t> bytes(44 * 300, 0);
    for (const WmfRect& r : blocked) {
        // Rectangles are clipped to the tile, so edges outside it are harmless, and one lying
        // wholly outside or with its edges reversed marks nothing.
        for (int py = std::max(0, r.top); py <= std::min(299, r.bottom); ++py) {
            for (int px = std::max(0, r.left); px <= std::min(349, r.right); ++px) {
                const int byte = px / 8;
                // Pixel (45, 10) falls in byte 5 of row 10, index 445, and sets bit 5 % 4 = 1,
                // value 2. The eight pixels of a group set the same bit, so a rectangle that
                // covers part of a group blocks all of it.
                bytes[static_cast<size_t>(py * 44 + byte)] |= static_cast<uint8_t>(1u << (byte % 4));
            }
        }
    }
    return bytes;
}

std::vector<uint8_t> wmf_block(const WmfState& s) {
    std::vector<uint8_t> out;
    auto put = [&out](int v) {
        // Shifting the unsigned value keeps negatives well defined: -1 goes out as FF FF FF FF.
        const uint32_t u = static_cast<uint32_t>(v);
        out.push_back(static_cast<uint8_t>(u >> 24));
        out.push_back(static_cast<uint8_t>(u >> 16));
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u));
    };
    // Eleven values without tags or lengths: a reader finds them by position alone, so their order
    // must not change.
    for (int v : {s.special, s.current_area, s.x, s.y, s.pending, s.map, s.table, s.entry, s.in_car, s.car_area,
                  s.fuel}) {
        put(v);
    }
    // Each list of varying length is preceded by its count, here the areas and within each area
    // its entrances.
    put(static_cast<int>(s.areas.size()));
    for (const WmfAreaState& a : s.areas) {
        for (int v : {a.x, a.y, a.start_state, a.state}) put(v);
        put(static_cast<int>(a.entrances.size()));
        for (int v : a.entrances) put(v);
    }
    // The count is in tiles, not sub-tiles: 84 states give 2. The list must hold whole tiles of
    // 42, or the count won't match the values that follow.
    put(static_cast<int>(s.subtile_states.size() / 42));
    put(s.tiles_per_row);
    for (int v : s.subtile_states) put(v);
    // The count is written even when there are no counters; a default WmfState comes to 60 bytes.
    put(static_cast<int>(s.counters.size()));
    for (const WmfCounter& c : s.counters) {
        put(c.table);
        put(c.entry);
        put(c.counter);
    }
    return out;
}
