/*
 * Builds the bytes of a map file from a MapFileDesc, writes them with an optional companion file
 * of map variables, and reads the description from text. mapfile_build is the centre: the write
 * functions and mapfile_bytes call it, and mapfile_parse ends with a trial build. The file is
 * sequential: header, map variables, local variables, squares of the stored elevations, script
 * lists by type, then objects. Nothing in it gives offsets, so the counts and flags in the header
 * must agree with what follows. The text is read a line at a time through tables that pair field
 * names with struct members.
 */
#include "tools/lib/mapfile.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "tools/lib/desctext.h"
#include "tools/lib/hostfile.h"

namespace {

// High byte first. The unsigned copy keeps the shifts well defined for negative values.
void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Must equal the number of words put_slot writes for the type: 16 common ones, plus place and
// radius for type 1 (18) or place alone for type 2 (17). Empty slots are sized from here, so a
// difference would shift all that follows them.
int slot_words(int type) { return type == 1 ? 18 : type == 2 ? 17 : 16; }

// Writes one script slot. A null script gives a slot of zeros of the same length, which fills up
// the last block of a list.
void put_slot(std::vector<uint8_t>& out, const MapFileScript* s, int type) {
    if (s == nullptr) {
        for (int i = 0; i < slot_words(type); ++i) put32(out, 0);
        return;
    }
    put32(out, s->sid);
    put32(out, -1);
    if (type == 1) {
        put32(out, s->place);
        put32(out, s->radius);
    } else if (type == 2) {
        put32(out, s->place);
    }
    put32(out, s->flags);
    put32(out, s->script_index);
    put32(out, 0);  // program
    put32(out, s->owner_id);
    put32(out, s->local_var_base);
    put32(out, s->local_var_count);
    put32(out, 0);  // return value
    put32(out, 0);  // running procedure
    put32(out, s->fixed_param);
    put32(out, -1);  // action being used
    put32(out, 0);   // override
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
}

// The header's fields by their text names.
struct HeaderField {
    const char* name;
    long long low, high;
    void (*set)(MapFileDesc*, long long);
};

// low and high are the limits handed to desc_number before set is called, so the casts in the
// setters lose nothing. The setters capture nothing, which lets them convert to plain function
// pointers.
const HeaderField kHeaderFields[] = {
    {"version", INT32_MIN, INT32_MAX, [](MapFileDesc* d, long long v) { d->version = int32_t(v); }},
    {"entering_tile", INT32_MIN, INT32_MAX, [](MapFileDesc* d, long long v) { d->entering_tile = int32_t(v); }},
    {"entering_elevation", INT32_MIN, INT32_MAX,
     [](MapFileDesc* d, long long v) { d->entering_elevation = int32_t(v); }},
    {"entering_rotation", INT32_MIN, INT32_MAX,
     [](MapFileDesc* d, long long v) { d->entering_rotation = int32_t(v); }},
    {"script_index", INT32_MIN, INT32_MAX, [](MapFileDesc* d, long long v) { d->script_index = int32_t(v); }},
    {"saved", 0, 1, [](MapFileDesc* d, long long v) { d->saved = int32_t(v); }},
    {"darkness", INT32_MIN, INT32_MAX, [](MapFileDesc* d, long long v) { d->darkness = int32_t(v); }},
    {"index", INT32_MIN, INT32_MAX, [](MapFileDesc* d, long long v) { d->index = int32_t(v); }},
    {"last_visit_time", 0, UINT32_MAX, [](MapFileDesc* d, long long v) { d->last_visit_time = uint32_t(v); }},
};

// Entry i names the member that script_field returns for i. The two lists must keep the same order
// and length.
const char* const kScriptFields[] = {"place",          "radius",          "flags",      "script_index",
                                     "owner_id",       "local_var_base", "local_var_count",
                                     "fixed_param"};

// i must be a valid index into kScriptFields, since it is not checked here.
int32_t* script_field(MapFileScript* s, int i) {
    int32_t* fields[] = {&s->place,          &s->radius,          &s->flags,
                         &s->script_index,   &s->owner_id,        &s->local_var_base,
                         &s->local_var_count, &s->fixed_param};
    return fields[i];
}

// The position of a name is the number stored in MapObjectDesc::kind, so reordering the list
// changes what existing descriptions build.
const char* const kKindNames[] = {"plain", "critter", "weapon", "one_word", "stairs", "elevator", "ladder", "exit_grid"};

// One object field from a word pair; the reason when it is not one.
bool set_object_field(MapObjectDesc* o, const std::string& field, const std::string& value, std::string* why) {
    if (field == "kind") {
        for (int k = 0; k < int(std::size(kKindNames)); ++k) {
            if (value == kKindNames[k]) {
                o->kind = k;
                return true;
            }
        }
        *why = "unknown kind " + value;
        return false;
    }
    if (field == "words") {
        // A words field replaces the whole list, so a second one on the line does not add to the
        // first. "1,2,3" gives three words; a comma at the very end adds none.
        o->words.clear();
        std::istringstream split(value);
        for (std::string part; std::getline(split, part, ',');) {
            long long v;
            if (!desc_number(part, INT32_MIN, UINT32_MAX, &v)) {
                *why = "bad word " + part;
                return false;
            }
            o->words.push_back(static_cast<int32_t>(v));
        }
        return true;
    }
    long long v;
    // The range spans both signed and unsigned 32-bit values, so a word can be written either way:
    // 4294967295 and -1 store the same bits.
    if (!desc_number(value, INT32_MIN, UINT32_MAX, &v)) {
        *why = "bad value " + value;
        return false;
    }
    const int32_t w = static_cast<int32_t>(v);
    struct Named {
        const char* name;
        // Pointers into this very object, so the table is built anew for each call. Members
        // assigned through an unsigned cast are handled after the loop.
        int32_t* field;
    } const named[] = {
        {"id", &o->id},           {"tile", &o->tile},
        {"x_offset", &o->x_offset}, {"y_offset", &o->y_offset},
        {"screen_x", &o->screen_x}, {"screen_y", &o->screen_y},
        {"frame", &o->frame},     {"rotation", &o->rotation},
        {"fid", &o->fid},         {"elevation", &o->elevation},
        {"pid", &o->pid},         {"cid", &o->cid},
        {"light_radius", &o->light_radius}, {"light_intensity", &o->light_intensity},
        {"script_id", &o->script_id}, {"script_index", &o->script_index},
        {"capacity", &o->capacity}, {"ignored", &o->ignored},
    };
    for (const Named& n : named) {
        if (field == n.name) {
            *n.field = w;
            return true;
        }
    }
    if (field == "flags") {
        o->flags = static_cast<uint32_t>(w);
    } else if (field == "outline") {
        o->outline = static_cast<uint32_t>(w);
    } else if (field == "word0") {
        o->word0 = static_cast<uint32_t>(w);
    } else {
        *why = "unknown object field " + field;
        return false;
    }
    return true;
}

// Reads pairs from w[first] on. first must not exceed w.size(), because the subtraction is
// unsigned; the callers check for two words and pass 2. No pairs at all is valid and leaves the
// defaults.
bool set_object_fields(MapObjectDesc* o, const std::vector<std::string>& w, size_t first, std::string* why) {
    if ((w.size() - first) % 2 != 0) {
        *why = "FIELD VALUE pairs";
        return false;
    }
    for (size_t i = first; i < w.size(); i += 2) {
        if (!set_object_field(o, w[i], w[i + 1], why)) return false;
    }
    return true;
}

}  // namespace

// Fails only when the object block cannot be built. That step comes before out_bytes is cleared,
// so a failure leaves the caller's bytes alone. error may be null.
bool mapfile_build(const MapFileDesc& desc, std::vector<uint8_t>* out_bytes, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    std::vector<uint8_t> objects;
    // Ready-made object bytes take precedence: they are copied as they are, and elevation_objects
    // is then ignored.
    if (!desc.objects.empty()) {
        objects = desc.objects;
    } else {
        MapObjectsBlock block;
        block.version = desc.version;
        for (int e = 0; e < 3; ++e) block.elevations[e] = desc.elevation_objects[e];
        if (!mapobjects_build(block, &objects, error)) return false;
    }

    std::vector<uint8_t>& out = *out_bytes;
    out.clear();
    put32(out, desc.version);
    // At most 15 characters are copied into the zeroed 16 bytes, so the name always ends in a
    // zero.
    char name[16] = {};
    for (size_t i = 0; i < desc.name.size() && i < 15; ++i) name[i] = desc.name[i];
    out.insert(out.end(), name, name + 16);
    int32_t flags = desc.saved & 1;
    for (int e = 0; e < 3; ++e) {
        // Bit 0 is the saved flag; bits 1 to 3 mark elevations that are absent, not present. With
        // only elevation 0 stored and saved 0, flags is 4 + 8 = 12.
        if (!desc.elevations[e].stored) flags |= 1 << (e + 1);
    }
    // The order is the file's layout. The casts are needed too: a braced list in a range-for must
    // have elements of one type. The count of local variables precedes that of map variables,
    // while the variables themselves follow in the opposite order.
    for (int32_t w : {desc.entering_tile, desc.entering_elevation, desc.entering_rotation,
                      static_cast<int32_t>(desc.local_vars.size()), desc.script_index, flags,
                      desc.darkness, static_cast<int32_t>(desc.map_vars.size()), desc.index,
                      static_cast<int32_t>(desc.last_visit_time)}) {
        put32(out, w);
    }
    for (int32_t w : desc.reserved) put32(out, w);
    for (int32_t v : desc.map_vars) put32(out, v);
    for (int32_t v : desc.local_vars) put32(out, v);
    for (const MapFileElevation& e : desc.elevations) {
        if (!e.stored) continue;
        // Each stored elevation takes 10000 words, starting from its fill. Squares are applied in
        // list order, so the last entry for a square wins, and one outside 0..9999 is skipped.
        std::vector<uint32_t> words(10000, e.fill);
        for (const auto& [square, word] : e.squares) {
            if (square >= 0 && square < 10000) words[size_t(square)] = word;
        }
        for (uint32_t w : words) put32(out, static_cast<int32_t>(w));
    }
    // One list per type, 0 to 4, each keeping the order of desc.scripts. A script with a type
    // outside that range is in no list and is not written.
    for (int type = 0; type < 5; ++type) {
        std::vector<const MapFileScript*> of_type;
        for (const MapFileScript& s : desc.scripts) {
            if (s.type == type) of_type.push_back(&s);
        }
        put32(out, static_cast<int32_t>(of_type.size()));
        // Scripts go out in blocks of 16 slots, each followed by the number in use and a zero
        // word. 20 scripts give the count 20, a full block ending in 16, and a block of 4 scripts
        // and 12 empty slots ending in 4. A type without scripts has just its zero count.
        for (size_t first = 0; first < of_type.size(); first += 16) {
            const size_t here = std::min<size_t>(16, of_type.size() - first);
            for (size_t i = 0; i < 16; ++i) put_slot(out, i < here ? of_type[first + i] : nullptr, type);
            put32(out, static_cast<int32_t>(here));
            put32(out, 0);
        }
    }
    out.insert(out.end(), objects.begin(), objects.end());
    return true;
}

// An empty vector means the build failed; the reason is dropped, so use mapfile_build when it
// matters.
std::vector<uint8_t> mapfile_bytes(const MapFileDesc& desc) {
    std::vector<uint8_t> out;
    if (!mapfile_build(desc, &out, nullptr)) out.clear();
    return out;
}

// Builds everything in memory first, so a description that cannot be built does not touch the file
// at host_path.
int mapfile_write(const std::string& host_path, const MapFileDesc& desc, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    std::vector<uint8_t> bytes;
    if (!mapfile_build(desc, &bytes, error)) return -1;
    if (!hostfile_write(host_path.c_str(), bytes)) {
        *error = "cannot write " + host_path;
        return -1;
    }
    return 0;
}

// Numbers the variables by position: the values 5 and -1 become "MVAR_0 := 5;" and "MVAR_1 :=
// -1;". An empty list still writes the heading.
int mapfile_write_gam(const std::string& host_path, const std::vector<int32_t>& vars) {
    std::string text = "// map variables\nMAP_GLOBAL_VARS:\n";
    for (size_t i = 0; i < vars.size(); ++i) {
        text += "MVAR_" + std::to_string(i) + " := " + std::to_string(vars[i]) + ";\n";
    }
    return hostfile_write(host_path.c_str(), std::vector<uint8_t>(text.begin(), text.end())) ? 0 : -1;
}

// Swaps the extension, or adds one when there is none, and takes its case from the first character
// of the old one: "a.map" gives "a.gam", "A.MAP" gives "A.GAM".
std::string mapfile_gam_path(const std::string& map_path) {
    const size_t slash = map_path.find_last_of("/\\");
    const size_t dot = map_path.rfind('.');
    // A dot before the last slash belongs to a folder, so "dir.x/FOO" has no extension and becomes
    // "dir.x/FOO.GAM".
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_ext ? map_path.substr(0, dot) : map_path;
    const bool lower = has_ext && dot + 1 < map_path.size() && map_path[dot + 1] >= 'a' && map_path[dot + 1] <= 'z';
    return stem + (lower ? ".gam" : ".GAM");
}

// The map is written first, so when the second file fails the map is already on disk although the
// result is -1.
int mapfile_write_all(const std::string& host_path, const MapFileDesc& desc, std::string* error) {
    std::string scratch;
    if (error == nullptr) error = &scratch;
    if (mapfile_write(host_path, desc, error) != 0) return -1;
    if (desc.write_gam && mapfile_write_gam(mapfile_gam_path(host_path), desc.map_vars) != 0) {
        *error = "cannot write " + mapfile_gam_path(host_path);
        return -1;
    }
    return 0;
}

// error must point to a string here, unlike in the build and write functions. *out is filled as
// lines are read, so after a failure it holds a partial description.
bool mapfile_parse(const std::string& text, MapFileDesc* out, std::string* error) {
    *out = MapFileDesc();
    // In text an elevation is stored only if an elevation line names it, whatever the struct's
    // default.
    for (MapFileElevation& e : out->elevations) e.stored = false;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string why;
    auto fail = [&](const std::string& reason) {
        *error = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    // The object that item lines add to. It points into a vector that may move when it grows, so
    // it is set again after each push.
    MapObjectDesc* last_object = nullptr;
    while (std::getline(lines, line)) {
        number++;
        const std::vector<std::string> w = desc_words(line);
        if (w.empty()) continue;
        long long v = 0, v2 = 0, v3 = 0;
        const HeaderField* header = nullptr;
        for (const HeaderField& f : kHeaderFields) {
            if (w[0] == f.name) header = &f;
        }
        if (header != nullptr) {
            if (w.size() != 2 || !desc_number(w[1], header->low, header->high, &v)) {
                return fail(w[0] + " VALUE");
            }
            header->set(out, v);
        } else if (w[0] == "name") {
            if (w.size() != 2 || w[1].size() > 15) return fail("name NAME (at most 15 characters)");
            out->name = w[1];
        } else if (w[0] == "reserved") {
            if (w.size() != 3 || !desc_number(w[1], 0, 43, &v) || !desc_number(w[2], INT32_MIN, UINT32_MAX, &v2)) {
                return fail("reserved INDEX VALUE");
            }
            out->reserved[v] = static_cast<int32_t>(v2);
        } else if (w[0] == "map_vars" || w[0] == "local_vars") {
            std::vector<int32_t>& vars = w[0] == "map_vars" ? out->map_vars : out->local_vars;
            vars.clear();
            for (size_t i = 1; i < w.size(); ++i) {
                if (!desc_number(w[i], INT32_MIN, UINT32_MAX, &v)) return fail("bad value " + w[i]);
                vars.push_back(static_cast<int32_t>(v));
            }
        } else if (w[0] == "elevation") {
            if (w.size() < 2 || w.size() > 3 || !desc_number(w[1], 0, 2, &v) ||
                (w.size() == 3 && !desc_number(w[2], 0, UINT32_MAX, &v2))) {
                return fail("elevation 0-2 [FILL]");
            }
            out->elevations[v].stored = true;
            // A repeated elevation line without a fill keeps the earlier one.
            if (w.size() == 3) out->elevations[v].fill = static_cast<uint32_t>(v2);
        } else if (w[0] == "square") {
            if (w.size() != 4 || !desc_number(w[1], 0, 2, &v) || !desc_number(w[2], 0, 9999, &v2) ||
                !desc_number(w[3], 0, UINT32_MAX, &v3)) {
                return fail("square ELEVATION 0-9999 WORD");
            }
            // The elevation line must therefore come before its squares.
            if (!out->elevations[v].stored) return fail("square of an elevation not stored");
            out->elevations[v].squares.emplace_back(int(v2), uint32_t(v3));
        } else if (w[0] == "script") {
            // Three words and whole pairs always make an odd count, so an even one means a field
            // lacks its value.
            if (w.size() < 3 || w.size() % 2 == 0 || !desc_number(w[1], 0, 4, &v) ||
                !desc_number(w[2], INT32_MIN, UINT32_MAX, &v2)) {
                return fail("script TYPE SID [FIELD VALUE]...");
            }
            MapFileScript s = MapFileScript{static_cast<int>(v), static_cast<int32_t>(v2)};
            // The top byte of a sid holds its type: 16777221 is 0x01000005 and fits type 1 only.
            // The check keeps a script out of a list its sid disagrees with.
            if (((static_cast<uint32_t>(s.sid) >> 24) & 0xFF) != static_cast<uint32_t>(s.type)) {
                return fail("the sid's type is not " + w[1]);
            }
            for (size_t i = 3; i < w.size(); i += 2) {
                int field = -1;
                for (int f = 0; f < int(std::size(kScriptFields)); ++f) {
                    if (w[i] == kScriptFields[f]) field = f;
                }
                if (field < 0) return fail("unknown script field " + w[i]);
                if (!desc_number(w[i + 1], INT32_MIN, UINT32_MAX, &v3)) return fail("bad value " + w[i + 1]);
                *script_field(&s, field) = static_cast<int32_t>(v3);
            }
            out->scripts.push_back(s);
        } else if (w[0] == "object") {
            if (w.size() < 2 || !desc_number(w[1], 0, 2, &v)) return fail("object ELEVATION [FIELD VALUE]...");
            MapObjectDesc o;
            // Set before the pairs are read, so an elevation field among them can change the
            // object's own value, while the object still goes into the list of the elevation named
            // first.
            o.elevation = static_cast<int32_t>(v);
            if (!set_object_fields(&o, w, 2, &why)) return fail(why);
            out->elevation_objects[v].push_back(o);
            last_object = &out->elevation_objects[v].back();
        } else if (w[0] == "item") {
            if (last_object == nullptr) return fail("an item before the first object");
            if (w.size() < 2 || !desc_number(w[1], INT32_MIN, INT32_MAX, &v)) {
                return fail("item QUANTITY [FIELD VALUE]...");
            }
            MapObjectStack stack;
            stack.quantity = static_cast<int32_t>(v);
            if (!set_object_fields(&stack.item, w, 2, &why)) return fail(why);
            // Items always go to the latest object line's inventory, so the text form cannot put
            // an item inside another item.
            last_object->inventory.push_back(stack);
        } else if (w[0] == "gam") {
            if (w.size() != 1) return fail("gam");
            out->write_gam = true;
        } else {
            return fail("unknown field " + w[0]);
        }
    }
    // A trial build whose bytes are thrown away: it reports objects that read well but cannot be
    // built. The fault belongs to no single line, so the message carries no line number.
    std::vector<uint8_t> scratch;
    if (!mapfile_build(*out, &scratch, &why)) {
        *error = why;
        return false;
    }
    return true;
}
