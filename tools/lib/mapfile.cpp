#include "tools/lib/mapfile.h"

#include <algorithm>
#include <cstdio>

namespace {

void put32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

int slot_words(int type) { return type == 1 ? 18 : type == 2 ? 17 : 16; }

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

bool write_bytes(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

std::vector<uint8_t> mapfile_bytes(const MapFileDesc& spec) {
    std::vector<uint8_t> out;
    put32(out, spec.version);
    char name[16] = {};
    for (size_t i = 0; i < spec.name.size() && i < 15; ++i) name[i] = spec.name[i];
    out.insert(out.end(), name, name + 16);
    int32_t flags = spec.saved & 1;
    for (int e = 0; e < 3; ++e) {
        if (!spec.elevations[e].stored) flags |= 1 << (e + 1);
    }
    for (int32_t w : {spec.entering_tile, spec.entering_elevation, spec.entering_rotation,
                      static_cast<int32_t>(spec.local_vars.size()), spec.script_index, flags,
                      spec.darkness, static_cast<int32_t>(spec.map_vars.size()), spec.index,
                      static_cast<int32_t>(spec.last_visit_time)}) {
        put32(out, w);
    }
    for (int32_t w : spec.reserved) put32(out, w);
    for (int32_t v : spec.map_vars) put32(out, v);
    for (int32_t v : spec.local_vars) put32(out, v);
    for (const MapFileElevation& e : spec.elevations) {
        if (!e.stored) continue;
        std::vector<uint32_t> words(10000, e.fill);
        for (const auto& [square, word] : e.squares) {
            if (square >= 0 && square < 10000) words[size_t(square)] = word;
        }
        for (uint32_t w : words) put32(out, static_cast<int32_t>(w));
    }
    for (int type = 0; type < 5; ++type) {
        std::vector<const MapFileScript*> of_type;
        for (const MapFileScript& s : spec.scripts) {
            if (s.type == type) of_type.push_back(&s);
        }
        put32(out, static_cast<int32_t>(of_type.size()));
        for (size_t first = 0; first < of_type.size(); first += 16) {
            const size_t here = std::min<size_t>(16, of_type.size() - first);
            for (size_t i = 0; i < 16; ++i) put_slot(out, i < here ? of_type[first + i] : nullptr, type);
            put32(out, static_cast<int32_t>(here));
            put32(out, 0);
        }
    }
    if (spec.objects.empty()) {
        for (int i = 0; i < 4; ++i) put32(out, 0);
    } else {
        out.insert(out.end(), spec.objects.begin(), spec.objects.end());
    }
    return out;
}

int mapfile_write(const std::string& host_path, const MapFileDesc& spec) {
    const std::vector<uint8_t> bytes = mapfile_bytes(spec);
    return write_bytes(host_path, bytes.data(), bytes.size()) ? 0 : -1;
}

int mapfile_write_gam(const std::string& host_path, const std::vector<int32_t>& vars) {
    std::string text = "// map variables\nMAP_GLOBAL_VARS:\n";
    for (size_t i = 0; i < vars.size(); ++i) {
        text += "MVAR_" + std::to_string(i) + " := " + std::to_string(vars[i]) + ";\n";
    }
    return write_bytes(host_path, text.data(), text.size()) ? 0 : -1;
}
