/*
 * Draws the map's objects into one shared buffer of palette pixels and casts their light onto
 * tiles. obj_render_init must succeed first: it builds the cell orders, light offsets and tint
 * tables that later calls read. For a dirty rectangle, obj_render_pre_roof draws objects on tiles
 * and gathers those with outlines; obj_render_post_roof, called after it, draws the outlines,
 * floating texts and off-map objects. Both go through obj_render_object, which locks a frame,
 * places and clips it, then picks a blit. obj_light_cast walks the same tile lists to add light or
 * take it back.
 */
#include "game/object.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "game/art.h"
#include "game/config.h"
#include "game/gconfig.h"
#include "game/light.h"
#include "game/object_internal.h"
#include "game/proto.h"
#include "game/textobj.h"
#include "game/tile.h"
#include "plib/color.h"
#include "plib/draw.h"
#include "plib/memory.h"

namespace {

// Palette entries from here up belong to the cycling ranges and keep their
// colour under any light.
constexpr int kFirstCyclingColour = 229;
constexpr int kFullLevel = 128;

// Turns a light value into a column of the intensity table: 32768 gives 64, 65536 gives 128. The
// clamp keeps negative or oversized light inside the table.
int level_of(int light) { return std::clamp(light >> 9, 0, kFullLevel); }

// Taking 1 from a zero byte borrows and sets its top bit, while & ~v drops bytes whose top bit was
// set already: 0x00 becomes 0xFF and counts, 0x90 becomes 0x8F and does not. A borrow can wrongly
// flag the byte above, but only when a real zero lies below it, so the yes-or-no answer is exact.
bool has_zero_byte(uint64_t v) {
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

}  // namespace

// src points at the first pixel to copy, already clipped, while dst is the start of the whole
// buffer and x, y select the place in it. Nothing is clipped here, so the caller must keep the
// rectangle inside both. Source colour 0 is transparent and leaves the destination as it was.
void obj_blit_lit(const unsigned char* src, int width, int height, int src_pitch,
                  unsigned char* dst, int x, int y, int dst_pitch, int light) {
    // One light for the whole copy: its column of the intensity table,
    // gathered once, keeps the pixel loop to one look-up.
    const int level = level_of(light);
    unsigned char shade[256];
    for (int c = 0; c < kFirstCyclingColour; ++c) shade[c] = color_intensity_table[c][level];
    for (int c = kFirstCyclingColour; c < 256; ++c) shade[c] = static_cast<unsigned char>(c);
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        int i = 0;
        // Eight pixels at a time: transparent runs are passed over whole and
        // opaque runs, the bulk of a floor or roof, copied without a test.
        for (; i + 8 <= width; i += 8) {
            uint64_t pixels;
            // A row can start at any address, so the eight bytes are copied out rather than read
            // through a uint64_t pointer. The tests that follow do not depend on byte order.
            std::memcpy(&pixels, src + i, sizeof pixels);
            if (pixels == 0) continue;
            if (!has_zero_byte(pixels)) {
                for (int k = i; k < i + 8; ++k) out[k] = shade[src[k]];
                continue;
            }
            for (int k = i; k < i + 8; ++k) {
                const unsigned char s = src[k];
                out[k] = s != 0 ? shade[s] : out[k];
            }
        }
        // The last width % 8 pixels: a width of 35 leaves three after four groups.
        for (; i < width; ++i) {
            if (src[i] != 0) out[i] = shade[src[i]];
        }
    }
}

// Here dst and mask point straight at the first pixel, with no x and y as in obj_blit_lit. A mask
// value m weighs the lit sprite by m and the background by 128 - m, so 32 mixes one quarter sprite
// with three quarters background. 0 stands apart from that scale: the sprite is drawn in full.
void obj_blit_masked_lit(const unsigned char* src, int width, int height, int src_pitch,
                         unsigned char* dst, int dst_pitch, const unsigned char* mask,
                         int mask_pitch, int light) {
    const int level = level_of(light);
    for (int j = 0; j < height; ++j, src += src_pitch, dst += dst_pitch, mask += mask_pitch) {
        for (int i = 0; i < width; ++i) {
            unsigned char s = src[i];
            if (s == 0) continue;
            unsigned char lit = color_intensity_table[s][level];
            // Mask bytes can hold up to 255; without the cap, 128 - m would go negative and index
            // before the table's row.
            int m = std::min(static_cast<int>(mask[i]), kFullLevel);
            if (m == 0) {
                dst[i] = lit;
            } else {
                dst[i] = color_mix_table[color_intensity_table[lit][m]]
                                        [color_intensity_table[dst[i]][kFullLevel - m]];
            }
        }
    }
}

// Source 0 is not skipped as it is in the lit variant. It goes through blend row level[0], so
// transparent pixels keep the background only if that row maps each colour to itself.
void obj_blit_translucent(const unsigned char* src, int width, int height, int src_pitch,
                          unsigned char* dst, int x, int y, int dst_pitch,
                          const unsigned char* blend, const unsigned char* level) {
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        // A blend row has 256 entries, one per background colour: source level 3 over colour 10
        // reads entry 778.
        for (int i = 0; i < width; ++i) out[i] = blend[level[src[i]] * 256 + out[i]];
    }
}

// The tint is mixed first and the result is lit, so the light acts on the background showing
// through as well as on the sprite.
void obj_blit_translucent_lit(const unsigned char* src, int width, int height, int src_pitch,
                              unsigned char* dst, int x, int y, int dst_pitch, int light,
                              const unsigned char* blend, const unsigned char* level) {
    const int shade = level_of(light);
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        for (int i = 0; i < width; ++i) {
            const unsigned char s = src[i];
            if (s == 0) continue;
            const unsigned char c = blend[level[s] * 256 + out[i]];
            out[i] = color_intensity_table[c][shade];
        }
    }
}

// Copies, unlit, half the pixels in a checkerboard: columns 0, 2, 4 of row 0, then 1, 3, 5 of row
// 1. The pattern is counted from the copy's own corner, so starting the copy one pixel further
// along shifts it.
void obj_blit_dithered(const unsigned char* src, int width, int height, int src_pitch,
                       unsigned char* dst, int x, int y, int dst_pitch) {
    unsigned char* out = dst + y * dst_pitch + x;
    for (int j = 0; j < height; ++j, src += src_pitch, out += dst_pitch) {
        for (int i = j & 1; i < width; i += 2) {
            if (src[i] != 0) out[i] = src[i];
        }
    }
}

// ---- Tables ----

namespace {

// Spacing in pixels of the points where the screen is sampled for tiles. Table sizes and the
// limits in obj_render_pre_roof are both worked out from these and the reaches below.
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 12;
// A sprite may reach this far beyond its tile, sideways and upward.
constexpr int kReachX = 320;
constexpr int kReachY = 240;
constexpr int kMaxOutlined = 100;
constexpr int kLightSectors = 6;
// Rows of 8, 7, 6 and so on down to 1 tile make 36. shadowed names entries by number, so this and
// kLightReach cannot change without rewriting it.
constexpr int kLightEntries = 36;
constexpr int kLightReach = 8;

// The order must match the rows of kBlendRgb; g_blend and g_blend_index are indexed by it too.
enum BlendColour { kBlendGlass, kBlendCyan, kBlendWhite, kBlendYellow, kBlendRed, kBlendCount };
// The 15-bit colours whose nearest palette entries tint translucent objects.
constexpr int kBlendRgb[kBlendCount][3] = {{24, 26, 31}, {9, 31, 31}, {31, 31, 31}, {29, 31, 1}, {31, 0, 0}};

bool g_ready = false;
unsigned char* g_buffer = nullptr;
int g_width = 0;
int g_height = 0;
int g_pitch = 0;
// Edges are inclusive, so this start value, with right below left, is an empty view.
Rect g_view = {0, 0, -1, -1};
int g_cells = 0;
// By the parity of the view's centre tile: the cells in drawing order.
ObjectRenderCell* g_order[2] = {nullptr, nullptr};
// Where drawing resumes in tile lists that hold non-flat objects. A cell adds at most one entry,
// so g_cells entries are enough.
ObjectListNode** g_pending = nullptr;
// Plain pointers, not owned, kept from one obj_render_pre_roof to the next; obj_render_forget
// takes an object out.
Object* g_outlined[kMaxOutlined];
int g_outlined_count = 0;
unsigned char g_level_a[256];
unsigned char g_level_b[256];
int g_blend_index[kBlendCount];
unsigned char* g_blend[kBlendCount];
// By the parity of the lit tile: each sector's 36 tile offsets, and each
// entry's hex distance.
int g_light_offsets[2][kLightSectors][kLightEntries];
int g_light_distance[kLightEntries];
// The level cached while many objects are read; -1 reads the configuration.
int g_violence_level = -1;

int rgb555(int r, int g, int b) { return (r << 10) | (g << 5) | b; }
int parity_of(int tile) { return (tile % kTileGridWidth) & 1; }
int column_of(int tile) { return tile % kTileGridWidth; }

// Samples the screen from the reach above and left of the view to the reach beyond it, and stores
// each tile as an offset from the first. It reads the present centre, which must have the parity
// asked for. A sample reported as -1 fails the build, so the centre needs enough map around it.
bool build_order(int parity) {
    const int base = tile_num_at_screen(-kReachX, -kReachY, 0);
    if (base == -1) return false;
    // Must stay the same formula as in build_render_tables, which sized the array by it. A view
    // 640 wide gives 1281 / 32 + 1 = 41 columns.
    const int columns = (g_width + 2 * kReachX + 1) / kCellWidth + 1;
    ObjectRenderCell* cells = g_order[parity];
    for (int i = 0; i < g_cells; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        const int tile = tile_num_at_screen(-kReachX + column * kCellWidth, -kReachY + row * kCellHeight, 0);
        if (tile == -1) return false;
        cells[i] = {tile - base, column, row};
    }
    // Drawing goes by ascending tile number, so later tiles overlap earlier ones. column and row
    // travel with each cell because obj_render_pre_roof needs them after the sort to drop cells
    // past the clip.
    std::stable_sort(cells, cells + g_cells,
                     [](const ObjectRenderCell& a, const ObjectRenderCell& b) { return a.offset < b.offset; });
    return true;
}

// Needs a valid view centre already set. It builds the order for that centre, moves the centre one
// column to get the other parity, then moves it back. On failure, whatever was allocated is left
// for free_tables.
bool build_render_tables() {
    const int columns = (g_width + 2 * kReachX + 1) / kCellWidth + 1;
    const int rows = (g_height + 2 * kReachY + 1) / kCellHeight + 1;
    g_cells = columns * rows;
    const uint32_t bytes = static_cast<uint32_t>(sizeof(ObjectRenderCell)) * static_cast<uint32_t>(g_cells);
    for (auto& order : g_order) {
        order = static_cast<ObjectRenderCell*>(internal_malloc(bytes));
        if (order == nullptr) return false;
    }
    g_pending = static_cast<ObjectListNode**>(internal_malloc(sizeof(ObjectListNode*) * static_cast<uint32_t>(g_cells)));
    if (g_pending == nullptr) return false;
    const int centre = tile_center();
    if (!obj_tile_ok(centre) || !build_order(parity_of(centre))) return false;
    // In the last column, centre + 1 would be the first tile of the next row, so the step goes the
    // other way.
    const int beside = column_of(centre) == kTileGridWidth - 1 ? centre - 1 : centre + 1;
    if (tile_set_center(beside, kTileCenterForce) != 0) return false;
    const bool built = build_order(parity_of(beside));
    // Restored before the result is returned, so a failed second build does not leave the view one
    // tile off.
    tile_set_center(centre, kTileCenterForce);
    return built;
}

// Splits the disc of radius 8 around a light into six wedges of 36 tiles, 216 in all, with no tile
// in two wedges. Row q of a wedge starts q steps along the next direction and runs 8 - q tiles
// along its own. Entries are numbered row after row: 0 to 7, 8 to 14, 15 to 20 and so on.
void build_light_offsets() {
    // Any tile far from the grid's sides has the offsets of its parity.
    const int reference[2] = {kTileGridWidth * 100 + 100, kTileGridWidth * 100 + 101};
    for (int parity = 0; parity < 2; ++parity) {
        const int from = reference[parity];
        for (int s = 0; s < kLightSectors; ++s) {
            int e = 0;
            for (int q = 0; q < kLightReach; ++q) {
                const int row_start = tile_step_in_direction(from, (s + 1) % kLightSectors, q);
                // k starts at 1 because the tiles straight along the next direction belong to the
                // next sector's row 0. Entry 17, for example, is q = 2, k = 3, at distance 5.
                for (int k = 1; k <= kLightReach - q; ++k, ++e) {
                    g_light_offsets[parity][s][e] = tile_step_in_direction(row_start, s, k) - from;
                    g_light_distance[e] = q + k;
                }
            }
        }
    }
}

// The weights add up to 10, so the quotient stays within 0 to 31 and the shift leaves a blend row
// from 0 to 7. Pure red (31, 0, 0) gets 3 >> 2 = 0 in the first table but 9 >> 2 = 2 in the
// second.
void build_level_tables() {
    for (int c = 0; c < 256; ++c) {
        const int rgb = color_index_to_rgb555(c);
        const int r = (rgb >> 10) & 31;
        const int g = (rgb >> 5) & 31;
        const int b = rgb & 31;
        g_level_a[c] = static_cast<unsigned char>(((r + 5 * g + 4 * b) / 10) >> 2);
        g_level_b[c] = static_cast<unsigned char>(((3 * r + 6 * g + b) / 10) >> 2);
    }
    // Colour 0 is the transparent one and takes row 0 whatever its palette entry holds.
    g_level_a[0] = 0;
    g_level_b[0] = 0;
}

bool build_blend_tables() {
    for (int i = 0; i < kBlendCount; ++i) {
        g_blend_index[i] = color_rgb555_to_index(rgb555(kBlendRgb[i][0], kBlendRgb[i][1], kBlendRgb[i][2]));
        // A table is released by the index it was fetched with, hence g_blend_index. If one is
        // missing, those before it stay in g_blend for free_tables to release.
        g_blend[i] = color_get_blend_table(g_blend_index[i]);
        if (g_blend[i] == nullptr) return false;
    }
    return true;
}

// Copes with a half-built state: pointers never filled are null and skipped, and freed ones are
// set to null, so a second call frees nothing twice.
void free_tables() {
    for (auto& order : g_order) {
        if (order != nullptr) internal_free(order);
        order = nullptr;
    }
    if (g_pending != nullptr) internal_free(g_pending);
    g_pending = nullptr;
    for (int i = 0; i < kBlendCount; ++i) {
        if (g_blend[i] != nullptr) color_release_blend_table(g_blend_index[i]);
        g_blend[i] = nullptr;
    }
    g_cells = 0;
    g_outlined_count = 0;
}

}  // namespace

// Returns -1 without touching anything when already set up or given bad sizes, so a new buffer
// needs obj_render_exit first. The buffer stays the caller's and must outlive the drawing calls.
int obj_render_init(unsigned char* buffer, int width, int height, int pitch) {
    if (g_ready || buffer == nullptr || width <= 0 || height <= 0 || pitch < width) return -1;
    g_buffer = buffer;
    g_width = width;
    g_height = height;
    g_pitch = pitch;
    g_view = {0, 0, width - 1, height - 1};
    if (!build_render_tables() || !build_blend_tables()) {
        free_tables();
        return -1;
    }
    build_light_offsets();
    build_level_tables();
    // Set last: the drawing functions check it, so an object draw arriving while the build moves
    // the centre finds the layer not ready and does nothing.
    g_ready = true;
    return 0;
}

void obj_render_exit() {
    free_tables();
    g_ready = false;
    g_buffer = nullptr;
}

// Call this before an object is destroyed, as the outline list may still point to it. The others
// close up and keep their order: forgetting B in A, B, C leaves A, C.
void obj_render_forget(const Object* obj) {
    int kept = 0;
    for (int i = 0; i < g_outlined_count; ++i) {
        if (g_outlined[i] != obj) g_outlined[kept++] = g_outlined[i];
    }
    g_outlined_count = kept;
}

// The array belongs to this module and lasts until obj_render_exit. It suits the view's present
// centre, so fetch it again after the centre moves.
const ObjectRenderCell* obj_render_cells(int* count) {
    if (!g_ready) {
        if (count != nullptr) *count = 0;
        return nullptr;
    }
    if (count != nullptr) *count = g_cells;
    return g_order[parity_of(tile_center())];
}

// ---- The frame of an object ----

ObjectFrame::ObjectFrame(int fid, int frame, int rotation) {
    // The lock is held from here to the destructor, which keeps the pixels usable for as long as
    // this object lives. The later early return leaves art set, so the destructor still unlocks
    // it.
    art = art_lock(fid, &handle);
    if (art == nullptr) return;
    // A stored frame or rotation outside the art has nothing to show.
    if (frame < 0 || frame >= art_frame_count(art) || rotation < 0 || rotation > 5) return;
    pixels = art_frame_data(art, frame, rotation);
    if (pixels != nullptr) art_frame_size(art, frame, rotation, &width, &height);
}

ObjectFrame::~ObjectFrame() {
    if (art != nullptr) art_unlock(handle);
}

// The edges of out are inclusive: a frame 41 wide and 60 high standing on (100, 200) gets left 80,
// right 120, top 141 and bottom 200. When the result is false, out is left unset.
bool obj_sprite_rect(const Object* obj, const ObjectFrame& frame, int rotation, Rect* out) {
    // Tile -1 marks an object placed by screen position, with screen_x and screen_y as its
    // top-left.
    if (obj->tile == -1) {
        *out = {obj->screen_x, obj->screen_y, obj->screen_x + frame.width - 1, obj->screen_y + frame.height - 1};
        return true;
    }
    int x = 0;
    int y = 0;
    if (tile_coordinates(obj->tile, &x, &y, obj->elevation) != 0) return false;
    int shift_x = 0;
    int shift_y = 0;
    art_frame_rotation_shift(frame.art, rotation, &shift_x, &shift_y);
    // 16 and 8 lead from the tile's coordinates to the point the frame stands on, centred sideways
    // and with its bottom row there.
    const int cx = x + 16 + shift_x + obj->x_offset;
    const int cy = y + 8 + shift_y + obj->y_offset;
    out->left = cx - frame.width / 2;
    out->top = cy - frame.height + 1;
    out->right = out->left + frame.width - 1;
    out->bottom = cy;
    return true;
}

// ---- Drawing ----

namespace {

// The rectangle the object is drawn in; for objects on a tile its top-left
// is kept as the object's screen position.
bool place_sprite(Object* obj, const ObjectFrame& frame, int rotation, Rect* out) {
    if (!obj_sprite_rect(obj, frame, rotation, out)) return false;
    if (obj->tile != -1) {
        obj->screen_x = out->left;
        obj->screen_y = out->top;
    }
    return true;
}

// Whether a wall or scenery object hides part of the player, by the side of
// it the player is on.
bool in_front_of_player(const Object* obj) {
    Proto* proto = nullptr;
    // A failed lookup leaves no bits set, so the object falls to the last rule below.
    const uint32_t bits = proto_ptr(obj->pid, &proto) == 0 ? proto->item.action_flags : 0;
    const int t = obj->tile;
    const int p = obj_dude->tile;
    const bool edge = (obj->flags & kObjectWallEdge) != 0;
    // The first orientation found decides, even if more bits are set. With kObjectWallEdge, the
    // first and last rules also demand that their second line test fails.
    if ((bits & (kProtoWallRowSide | kProtoWallRowSideToo)) != 0) {
        return tile_left_of_row_line(t, p) && !(tile_left_of_column_line(t, p) && edge);
    }
    if ((bits & kProtoWallEitherSide) != 0) return tile_left_of_row_line(t, p) || tile_left_of_column_line(p, t);
    if ((bits & kProtoWallBothSides) != 0) return tile_left_of_row_line(t, p) && tile_left_of_column_line(p, t);
    return tile_left_of_column_line(p, t) && !(tile_left_of_row_line(p, t) && edge);
}

// part is in screen coordinates and must lie inside sprite; its distance from the sprite's corner
// finds the source pixel. An empty part is normal, as when the mask touches an edge of the visible
// rectangle, and draws nothing.
void blit_part(const ObjectFrame& frame, const Rect& sprite, const Rect& part, int light) {
    if (part.right < part.left || part.bottom < part.top) return;
    obj_blit_lit(frame.pixels + (part.top - sprite.top) * frame.width + (part.left - sprite.left),
                 part.right - part.left + 1, part.bottom - part.top + 1, frame.width, g_buffer, part.left,
                 part.top, g_pitch, light);
}

// Draws the visible part of a wall with the player's mask cut out of it:
// false when the mask does not reach it.
bool draw_through_mask(const ObjectFrame& frame, const Rect& sprite, const Rect& visible, int light) {
    Object* mask = obj_dude_mask;
    if (mask == nullptr) return false;
    ObjectFrame mask_frame(mask->fid, 0, 0);
    Rect mask_rect;
    if (!mask_frame.ok() || !place_sprite(mask, mask_frame, 0, &mask_rect)) return false;
    Rect o;
    if (rect_intersect(&visible, &mask_rect, &o) != 0) return false;
    // Four strips surround the overlap o. The upper and lower ones span the visible width and the
    // side ones keep to o's rows, so no pixel is drawn twice: with visible rows 100 to 199 and o
    // on 150 to 179, the upper strip takes 100 to 149 and the lower 180 to 199.
    blit_part(frame, sprite, {visible.left, visible.top, visible.right, o.top - 1}, light);
    blit_part(frame, sprite, {visible.left, o.top, o.left - 1, o.bottom}, light);
    blit_part(frame, sprite, {o.right + 1, o.top, visible.right, o.bottom}, light);
    blit_part(frame, sprite, {visible.left, o.bottom + 1, visible.right, visible.bottom}, light);
    obj_blit_masked_lit(frame.pixels + (o.top - sprite.top) * frame.width + (o.left - sprite.left),
                        o.right - o.left + 1, o.bottom - o.top + 1, frame.width, g_buffer + o.top * g_pitch + o.left,
                        g_pitch, mask_frame.pixels + (o.top - mask_rect.top) * mask_frame.width + (o.left - mask_rect.left),
                        mask_frame.width, light);
    return true;
}

struct Tint {
    const unsigned char* blend;
    const unsigned char* level;
    bool full_light;
};

// The tint of a translucent render kind; blend NULL for a plain one.
Tint tint_of(uint32_t flags) {
    // The masked bits are compared as a whole, so a mix that equals none of these values draws
    // plain.
    switch (flags & kObjectRenderKinds) {
        case kObjectRenderRed: return {g_blend[kBlendRed], g_level_b, false};
        case kObjectRenderWall: return {g_blend[kBlendGlass], g_level_b, true};
        case kObjectRenderCyan: return {g_blend[kBlendCyan], g_level_a, false};
        case kObjectRenderWhite: return {g_blend[kBlendWhite], g_level_b, false};
        case kObjectRenderYellow: return {g_blend[kBlendYellow], g_level_b, false};
        default: return {nullptr, nullptr, false};
    }
}

// Once the list is full, further objects are dropped without notice and go without an outline in
// this pass.
void collect_outline(Object* obj) {
    if (obj_has_outline(obj) && (obj->outline & kOutlineOff) == 0 && g_outlined_count < kMaxOutlined) {
        g_outlined[g_outlined_count++] = obj;
    }
}

// Ambient light is a floor: a tile's own light shows where it is brighter, and the two are not
// added.
int light_at(int elevation, int tile) { return std::max(light_get_ambient(), light_get_tile(elevation, tile)); }

// rect_intersect returns 0 when the rectangles meet. A false result covers three cases alike:
// layer not ready, no rectangle, or nothing of it in view.
bool clip_to_view(const Rect* rect, Rect* out) {
    return g_ready && rect != nullptr && rect_intersect(rect, &g_view, out) == 0;
}

}  // namespace

// Does not look at the object's own kObjectHidden flag, which the callers here test first. The
// screen position is updated before clipping, so it is current even when nothing of the sprite is
// visible. A null clip draws nothing.
void obj_render_object(Object* obj, const Rect* clip, int light) {
    if (obj == nullptr || !g_ready) return;
    const int type = obj_art_type(obj->fid);
    if (art_is_hidden(type)) return;
    ObjectFrame frame(obj->fid, obj->frame, obj->rotation);
    if (!frame.ok()) return;
    Rect sprite;
    if (!place_sprite(obj, frame, obj->rotation, &sprite)) return;
    Rect inside;
    Rect visible;
    if (!clip_to_view(clip, &inside) || rect_intersect(&sprite, &inside, &visible) != 0) return;

    const uint32_t kind = obj->flags & kObjectRenderKinds;
    const bool plain = kind == 0 || kind == kObjectRenderPlain;
    // Plain scenery and walls are cut open around a visible player. If the mask does not reach
    // this one, draw_through_mask returns false before drawing anything and the normal path goes
    // on.
    if (plain && (type == kArtTypeScenery || type == kArtTypeWalls) && obj_dude != nullptr &&
        (obj_dude->flags & kObjectHidden) == 0 && in_front_of_player(obj) &&
        draw_through_mask(frame, sprite, visible, light)) {
        return;
    }
    // Clipped rows and columns are skipped in the source: a sprite with its left edge at -10,
    // clipped at 0, starts at its column 10.
    const unsigned char* src = frame.pixels + (visible.top - sprite.top) * frame.width + (visible.left - sprite.left);
    const int w = visible.right - visible.left + 1;
    const int h = visible.bottom - visible.top + 1;
    if (type == kArtTypeInterface) {
        buf_copy_transparent(src, w, h, frame.width, g_buffer + visible.top * g_pitch + visible.left, g_pitch);
        return;
    }
    const Tint tint = tint_of(obj->flags);
    if (tint.blend != nullptr) {
        obj_blit_translucent_lit(src, w, h, frame.width, g_buffer, visible.left, visible.top, g_pitch,
                                 tint.full_light ? static_cast<int>(kLightMaxLevel) : light, tint.blend, tint.level);
    } else {
        obj_blit_lit(src, w, h, frame.width, g_buffer, visible.left, visible.top, g_pitch, light);
    }
}

// Tile lists are expected in ascending elevation, with flat objects ahead of the others on the
// same one. The early breaks depend on both; an object out of order would be missed or drawn in
// the wrong pass.
void obj_render_pre_roof(const Rect* dirty, int elevation) {
    Rect clip;
    if (!clip_to_view(dirty, &clip)) return;
    g_outlined_count = 0;
    // The sprite of a tile outside the clip can still reach into it, so the scan starts 320 pixels
    // to the left and 240 above.
    const int start = tile_num_at_screen(clip.left - kReachX, clip.top - kReachY, elevation);
    if (start == -1) return;
    // The cell order covers the whole view, and for a smaller clip the cells past these limits are
    // skipped. A clip 100 wide gives (99 + 641) / 32 = 23 columns.
    const int column_limit = (clip.right - clip.left + 2 * kReachX + 1) / kCellWidth;
    const int row_limit = (clip.bottom - clip.top + 2 * kReachY + 1) / kCellHeight;
    const ObjectRenderCell* cells = g_order[parity_of(tile_center())];

    // Flat objects of the whole area first; each tile's other objects wait.
    int pending = 0;
    for (int c = 0; c < g_cells; ++c) {
        const ObjectRenderCell& cell = cells[c];
        if (cell.column >= column_limit || cell.row >= row_limit) continue;
        const int tile = start + cell.offset;
        if (!obj_tile_ok(tile) || obj_tile_lists[tile] == nullptr) continue;
        const int light = light_at(elevation, tile);
        for (ObjectListNode* n = obj_tile_lists[tile]; n != nullptr; n = n->next) {
            Object* obj = n->object;
            if (obj->elevation > elevation) break;
            if (obj->elevation < elevation) continue;
            // Tested before kObjectHidden: a hidden object still marks where the tile's non-flat
            // objects begin, and visible ones may follow it.
            if ((obj->flags & kObjectFlat) == 0) {
                g_pending[pending++] = n;
                break;
            }
            if ((obj->flags & kObjectHidden) != 0) continue;
            obj_render_object(obj, &clip, light);
            collect_outline(obj);
        }
    }
    for (int i = 0; i < pending; ++i) {
        // Entries were stored in cell order, so the same tile order holds here. Each starts at a
        // node on the wanted elevation, so lower ones need no check.
        ObjectListNode* n = g_pending[i];
        const int light = light_at(elevation, n->object->tile);
        for (; n != nullptr; n = n->next) {
            Object* obj = n->object;
            if (obj->elevation > elevation) break;
            if ((obj->flags & kObjectHidden) != 0) continue;
            obj_render_object(obj, &clip, light);
            collect_outline(obj);
        }
    }
}

void obj_render_post_roof(const Rect* dirty, int) {
    // Floating texts cut the rectangle to their view themselves, and run
    // without the object layer.
    if (!g_ready) {
        if (dirty != nullptr) text_object_render(dirty);
        return;
    }
    Rect clip;
    if (!clip_to_view(dirty, &clip)) return;
    // Later drawing covers earlier: outlines first, then texts, then off-map objects on top at the
    // full light level.
    for (int i = 0; i < g_outlined_count; ++i) obj_render_outline(g_outlined[i], &clip);
    text_object_render(&clip);
    for (ObjectListNode* n = obj_off_map_list; n != nullptr; n = n->next) {
        if ((n->object->flags & kObjectHidden) == 0) obj_render_object(n->object, &clip, kLightMaxLevel);
    }
}

// Draws a frame with no object behind it: x and y are its top-left on screen, and neither tints
// nor the player's mask apply.
void obj_draw_art_at(int fid, int frame, int rotation, int x, int y, const Rect* clip, int light) {
    const int type = obj_art_type(fid);
    if (!g_ready || art_is_hidden(type)) return;
    ObjectFrame f(fid, frame, rotation);
    if (!f.ok()) return;
    Rect inside;
    Rect visible;
    const Rect sprite = {x, y, x + f.width - 1, y + f.height - 1};
    if (!clip_to_view(clip, &inside) || rect_intersect(&sprite, &inside, &visible) != 0) return;
    const unsigned char* src = f.pixels + (visible.top - y) * f.width + (visible.left - x);
    const int w = visible.right - visible.left + 1;
    const int h = visible.bottom - visible.top + 1;
    if (type == kArtTypeInterface) {
        buf_copy_transparent(src, w, h, f.width, g_buffer + visible.top * g_pitch + visible.left, g_pitch);
    } else {
        obj_blit_lit(src, w, h, f.width, g_buffer, visible.left, visible.top, g_pitch, light);
    }
}

// ---- Outlines ----

namespace {

// Either run is set and the row picks the colour, or run is null and colour is used throughout.
// blend is borrowed from g_blend and must not be released through here.
struct OutlinePaint {
    const unsigned char* run;  // colours stepped through by rows
    int run_length;
    int rows_per_colour;
    int colour;
    const unsigned char* blend;  // non-NULL: painted translucent
};

// Both runs lie in the cycling ranges from 229 up, so these outlines change colour as the palette
// cycles.
constexpr unsigned char kRunBright[] = {243, 244, 245, 246, 247};
constexpr unsigned char kRunSoft[] = {229, 230, 231, 232};

OutlinePaint outline_paint(uint32_t outline, int height) {
    // The flag has an effect on values 2, 4 and 16 alone; the others paint solid whatever it says.
    const bool translucent = (outline & kOutlineTranslucent) != 0;
    auto nearest = [](int r, int g, int b) { return color_rgb555_to_index(rgb555(r, g, b)); };
    // Short frames still step colours, at least every row.
    switch (outline & kOutlineColourMask) {
        // A frame 60 high shows each of the five colours for 12 rows. One 3 high would get 0, and
        // paint_at would divide by zero, without the floor of 1.
        case 1: return {kRunBright, 5, std::max(1, height / 5), 0, nullptr};
        case 2: return {nullptr, 0, 1, nearest(31, 0, 0), translucent ? g_blend[kBlendRed] : nullptr};
        case 4: return {nullptr, 0, 1, nearest(15, 15, 15), translucent ? g_blend[kBlendGlass] : nullptr};
        case 8: return {kRunSoft, 4, std::max(1, height / 4), 0, nullptr};
        case 16: return {nullptr, 0, 1, nearest(29, 29, 8), translucent ? g_blend[kBlendRed] : nullptr};
        case 32: return {nullptr, 0, 1, 61, nullptr};
        default: return {nullptr, 0, 1, nearest(31, 0, 31), nullptr};
    }
}

}  // namespace

void obj_render_outline(Object* obj, const Rect* clip) {
    if (obj == nullptr || clip == nullptr || !g_ready) return;
    ObjectFrame frame(obj->fid, obj->frame, obj->rotation);
    if (!frame.ok()) return;
    Rect sprite;
    if (!place_sprite(obj, frame, obj->rotation, &sprite)) return;
    // The outline runs one pixel around the frame.
    Rect widened = {clip->left - 1, clip->top - 1, clip->right + 1, clip->bottom + 1};
    const Rect around = {sprite.left - 1, sprite.top - 1, sprite.right + 1, sprite.bottom + 1};
    Rect cut;
    // The clip is widened because an outline pixel lies beside the sprite pixel that causes it,
    // and a clip ending at the sprite's edge would lose it. The view is not widened, so painting
    // stays inside the buffer.
    if (rect_intersect(&widened, &g_view, &cut) != 0 || rect_intersect(&cut, &around, &cut) != 0) return;

    const OutlinePaint paint = outline_paint(obj->outline, frame.height);
    // fx and fy are relative to the frame and may be -1 or one past its end. row picks the colour
    // and must lie within the frame, so the pixel above row 0 is painted with row 0 and the one
    // below the last with h - 1.
    auto paint_at = [&](int fx, int fy, int row) {
        const int x = sprite.left + fx;
        const int y = sprite.top + fy;
        if (x < cut.left || x > cut.right || y < cut.top || y > cut.bottom) return;
        if (x < 0 || x >= g_width || y < 0 || y >= g_height) return;
        const int colour =
            paint.run != nullptr ? paint.run[(row / paint.rows_per_colour) % paint.run_length] : paint.colour;
        unsigned char& d = g_buffer[y * g_pitch + x];
        d = paint.blend != nullptr ? paint.blend[g_level_b[colour] * 256 + d] : static_cast<unsigned char>(colour);
    };
    const int w = frame.width;
    const int h = frame.height;
    const unsigned char* px = frame.pixels;
    // Going from transparent to opaque paints the pixel before; going back paints the current one.
    // The row 0 0 7 7 0 paints columns 1 and 4. Holes inside the sprite are edged as well.
    for (int y = 0; y < h; ++y) {
        bool opaque = false;
        for (int x = 0; x < w; ++x) {
            const bool here = px[y * w + x] != 0;
            if (here && !opaque) paint_at(x - 1, y, y);
            if (!here && opaque) paint_at(x, y, y);
            opaque = here;
        }
        if (opaque) paint_at(w, y, y);
    }
    // The same along columns, for edges facing up and down. Pixels that touch the sprite only by a
    // corner are left alone.
    for (int x = 0; x < w; ++x) {
        bool opaque = false;
        for (int y = 0; y < h; ++y) {
            const bool here = px[y * w + x] != 0;
            if (here && !opaque) paint_at(x, y - 1, y);
            if (!here && opaque) paint_at(x, y, y);
            opaque = here;
        }
        if (opaque) paint_at(x, h, h - 1);
    }
}

// ---- Light ----

namespace {

// Whether entry e of a sector lies in the shadow of the entries nearer the
// light, from the shadow flags of this sector (c) and the next (n).
bool shadowed(int e, const int* c, const int* n) {
    // Flags are 0 or 1, so & and | act as logic. The cases read entries numbered lower than e, in
    // both sectors, so one entry must be finished in all sectors before the next is begun, as
    // obj_light_cast does.
    switch (e) {
        case 0: return false;
        case 1: case 2: case 3: case 4: case 5: case 6: case 7: return c[e - 1];
        // Entry 8 lies between the first tiles of two straight rays and goes dark when both are in
        // shadow.
        case 8: return c[0] & n[0];
        case 9: case 10: case 11: case 12: case 13: case 14: return c[e - 8] & c[e - 1];
        case 15: return c[8] & n[1];
        case 16: return c[8] | (c[9] & c[15]);
        case 17: return (c[8] & c[9]) | (c[8] & c[10]) | (c[9] & c[10]) | (c[9] & c[15]) | (c[9] & c[16]) |
                        (c[10] & c[16]);
        case 18: return c[9] | (c[0] & c[17]) | (c[10] & c[16]) | (c[10] & c[17]) | (c[11] & c[17]);
        case 19: return c[9] | c[10] | (c[11] & c[17]) | (c[11] & c[18]) | (c[12] & c[18]);
        case 20: return c[10] | (c[2] & c[8]) | (c[2] & c[9]) | (c[8] & c[11]) | (c[8] & c[12]) | (c[9] & c[11]) |
                        (c[9] & c[12]) | (c[11] & c[16]) | (c[11] & c[17]) | (c[11] & c[18]) | (c[11] & c[19]);
        case 21: return (c[8] & n[1]) | (c[15] & n[2]);
        case 22: return (c[8] & n[1]) | (c[8] & c[15]) | (c[8] & c[21]) | (c[9] & c[15]) | (c[15] & c[16]) |
                        (c[15] & c[21]) | (c[16] & c[21]);
        case 23: return c[3] | c[16] | (c[9] & c[15]) | (c[17] & c[22]);
        case 24: return c[8] | (c[0] & c[16]) | (c[9] & c[15]) | (c[9] & c[16]) | (c[9] & c[23]) | (c[10] & c[16]) |
                        (c[15] & c[17]) | (c[16] & c[17]) | (c[16] & c[18]) | (c[17] & c[22]) | (c[17] & c[23]) |
                        (c[18] & c[23]);
        case 25: return c[17] | (c[1] & c[8]) | (c[8] & c[9]) | (c[0] & c[24]) | (c[8] & c[10]) | (c[8] & c[18]) |
                        (c[9] & c[15]) | (c[9] & c[16]) | (c[9] & c[23]) | (c[9] & c[24]) | (c[10] & c[16]) |
                        (c[10] & c[24]) | (c[16] & c[18]) | (c[18] & c[23]) | (c[18] & c[24]) | (c[19] & c[24]);
        case 26: return (c[8] & n[1]) | (c[15] & n[2]) | (c[21] & n[3]);
        case 27: return c[15] | (c[8] & n[1]) | (c[22] & n[0]) | (c[8] & c[21]) | (c[16] & c[21]) | (c[21] & c[22]) |
                        (c[22] & c[26]);
        case 28: return c[8] | (c[16] & n[0]) | (c[9] & c[15]) | (c[9] & c[22]) | (c[15] & c[16]) | (c[15] & c[23]) |
                        (c[16] & c[21]) | (c[16] & c[22]) | (c[16] & c[27]) | (c[17] & c[22]) | (c[22] & c[23]) |
                        (c[23] & c[27]);
        case 29: return c[8] | c[16] | c[23] | (c[9] & c[15]) | (c[17] & c[22]) | (c[24] & c[28]);
        case 30: return (c[8] & n[1]) | (c[15] & n[2]) | (c[21] & n[3]) | (c[26] & n[4]);
        case 31: return c[15] | c[21] | (c[8] & n[1]) | (c[8] & c[26]) | (c[22] & c[26]) | (c[26] & c[27]) |
                        (c[27] & c[30]);
        case 32: return c[22] | (c[8] & n[1]) | (c[0] & c[28]) | (c[8] & c[15]) | (c[8] & c[21]) | (c[8] & c[27]) |
                        (c[9] & c[15]) | (c[15] & c[16]) | (c[15] & c[23]) | (c[15] & c[28]) | (c[16] & c[21]) |
                        (c[16] & c[27]) | (c[21] & c[28]) | (c[23] & c[27]) | (c[27] & c[28]) | (c[28] & c[31]);
        case 33: return (c[8] & n[1]) | (c[15] & n[2]) | (c[21] & n[3]) | (c[26] & n[4]) | (c[30] & n[5]);
        case 34: return c[21] | (c[8] & n[2]) | (c[15] & n[2]) | (c[8] & c[26]) | (c[8] & c[30]) | (c[15] & c[26]) |
                        (c[15] & c[30]) | (c[16] & c[26]) | (c[22] & c[26]) | (c[26] & c[27]) | (c[26] & c[31]);
        case 35: return (c[8] & n[1]) | (c[15] & n[2]) | (c[21] & n[3]) | (c[26] & n[4]) | (c[30] & n[5]) |
                        (c[33] & n[6]);
        default: return true;
    }
}

// Whether a non-flat wall lets light into the sector's entry, by the
// orientation bits of its prototype.
bool wall_lets_light(const Object* wall, int s, int e) {
    Proto* proto = nullptr;
    const uint32_t bits = proto_ptr(wall->pid, &proto) == 0 ? proto->item.action_flags : 0;
    // The answer concerns light on the wall's own tile; whether light goes on past it is decided
    // by kObjectLightPasses in obj_light_cast.
    if ((bits & (kProtoWallRowSide | kProtoWallRowSideLight)) != 0) {
        return s == 4 || s == 5 || (s == 0 && e <= 7) || (s == 3 && e >= 16);
    }
    if ((bits & kProtoWallEitherSide) != 0) return s == 0 || s == 5;
    if ((bits & kProtoWallBothSides) != 0) return s == 0 || s == 1 || s == 4 || s == 5 || (s == 3 && e >= 16);
    // Also the rule when the prototype is not found. Entries 0 to 7 are a sector's straight ray,
    // so e >= 8 leaves that ray out.
    return s == 0 || s == 1 || (s == 5 && e >= 8);
}

}  // namespace

// Adds the object's light around it, or takes it out when remove is not 0. The spread is worked
// out anew from the tile lists each time, so remove light while the object's tile, radius,
// intensity and the blockers around it are as they were when it was added. Returns -1 and changes
// nothing if the object gives no light or the layer is not ready.
int obj_light_cast(Object* obj, int remove, Rect* dirty) {
    if (obj == nullptr || obj->light_intensity <= 0 || (obj->flags & kObjectHidden) != 0 ||
        (obj->flags & kObjectLightOn) == 0 || !obj_tile_ok(obj->tile) || !g_ready) {
        return -1;
    }
    // Held first, so that what is added is exactly what is later taken out.
    obj->light_radius = std::clamp(obj->light_radius, 0, kLightReach);
    obj->light_intensity = std::min(obj->light_intensity, static_cast<int>(kLightMaxLevel));
    const int radius = obj->light_radius;
    const int intensity = obj->light_intensity;
    const int elevation = obj->elevation;
    const int tile = obj->tile;
    auto apply = remove ? light_subtract_from_tile : light_add_to_tile;
    apply(elevation, tile, intensity);
    Rect area;
    obj_get_rect(obj, &area);

    // Light falls by equal steps: with radius 3 the range above the base level is split in four,
    // so a tile at distance 3 still gets about one step more than the base.
    const int step = (intensity - kLightBaseLevel) / (radius + 1);
    const int parity = parity_of(tile);
    int shadow[kLightSectors][kLightEntries] = {};
    for (int e = 0; e < kLightEntries; ++e) {
        // Skips rather than ends, since distance does not rise steadily with e: entry 7 is 8 tiles
        // away, entry 8 is 2.
        if (g_light_distance[e] > radius) continue;
        for (int s = 0; s < kLightSectors; ++s) {
            const bool dark = shadowed(e, shadow[s], shadow[(s + 1) % kLightSectors]);
            const int target = tile + g_light_offsets[parity][s][e];
            // Offsets that wrap past the grid's side land on another row.
            if (!obj_tile_ok(target) || std::abs(column_of(target) - column_of(tile)) > kLightReach) {
                shadow[s][e] = 0;
                continue;
            }
            bool blocked = false;
            bool lit = !dark;
            if (!dark) {
                for (ObjectListNode* n = obj_tile_lists[target]; n != nullptr; n = n->next) {
                    const Object* o = n->object;
                    if (o->elevation > elevation) break;
                    if ((o->flags & kObjectHidden) != 0 || o->elevation < elevation) continue;
                    if (dirty != nullptr) {
                        Rect r;
                        obj_get_rect(o, &r);
                        // A lit object's sprite can stand out beyond the light's own area, so its
                        // rectangle has to be redrawn too.
                        rect_union(&area, &r, &area);
                    }
                    const bool blocks = (o->flags & kObjectLightPasses) == 0;
                    if (obj_art_type(o->fid) != kArtTypeWalls) {
                        // A blocking object that is not a wall leaves its own tile lit from
                        // sectors 0, 4 and 5, but not from 1 to 3.
                        if (blocks && s >= 1 && s <= 3) lit = false;
                    } else if ((o->flags & kObjectFlat) == 0 && !wall_lets_light(o, s, e)) {
                        lit = false;
                    }
                    // The search ends at the first blocker; objects after it in the list change
                    // neither lit nor area.
                    if (blocks) {
                        blocked = true;
                        break;
                    }
                }
            }
            if (lit) apply(elevation, target, intensity - g_light_distance[e] * step);
            // A dark tile hands its shadow on, so tiles behind it can be dark with no blocker of
            // their own.
            shadow[s][e] = dark || blocked;
        }
    }

    if (dirty != nullptr) {
        int x = 0;
        int y = 0;
        tile_coordinates(tile, &x, &y, elevation);
        const int cx = x + 16;
        const int cy = y + 8;
        // The box about the tile's centre grows by 64 by 32 pixels per step of radius: radius 8
        // gives 608 by 298.
        const int width = 96 + 64 * radius;
        const int height = 42 + 32 * radius;
        Rect light_area;
        light_area.left = cx - width / 2;
        light_area.top = cy - height / 2;
        light_area.right = light_area.left + width;
        light_area.bottom = light_area.top + height;
        rect_union(&light_area, &area, dirty);
    }
    return 0;
}

// ---- Violence filter ----

void obj_cache_violence_level(int level) { g_violence_level = level; }

// Changes the animation number in a critter's fid when it falls in the range chosen by the
// violence level. A null pointer and other art types are left alone.
void obj_apply_violence_filter(int* fid) {
    if (fid == nullptr || (static_cast<uint32_t>(*fid) >> 24) != kArtTypeCritters) return;
    int level = g_violence_level;
    // With no cached level and no setting to read, level 3 is used, which like any value outside 0
    // to 2 touches animation 66 alone.
    if (level == -1 && config_get_int(&game_config, "preferences", "violence_level", &level) != 1) level = 3;
    int first = 66;
    int last = 66;
    switch (level) {
        case 0: first = 51, last = 63; break;
        case 1: first = 51, last = 61; break;
        case 2: first = 51, last = 56; break;
        default: break;
    }
    const int animation = (*fid >> 16) & 0xFF;
    // At level 0, animation 62 lies in 51 to 63 and becomes 48, while 55 becomes 49. At level 1
    // the range ends at 61, so 62 is kept.
    if (animation < first || animation > last) return;
    *fid = art_id(kArtTypeCritters, *fid & 0xFFF, animation == 62 ? 48 : 49, (*fid >> 12) & 0xF,
                  (static_cast<uint32_t>(*fid) >> 28) & 0x7);
}
