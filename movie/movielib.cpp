/*
 * Plays a movie stored as chunks of records, advancing by one show-frame record per StepMovie
 * call. The Set functions fill the shared g_hooks with the host's callbacks and objects. PrepMovie
 * reads the headers and the first chunk into g_movie, then StepMovie feeds each record to
 * interpret, which updates sound, palette, skip bits, block map or the two picture surfaces until
 * a frame, the end or an error returns control. One I/O buffer holds the current chunk and is
 * overwritten by the next. The draw object must be set before PrepMovie, and ReleaseMovie gives
 * back the buffer and surfaces.
 */
#include "movie/movielib.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "movie/mvefile.h"
#include "movie/mvesound.h"
#include "movie/mvevideo.h"
#include "platform/ddraw.h"

namespace {

// Divisors for the shown width, computed as width * 4 / mode: a 320-pixel picture becomes 426 with
// 3 and stays 320 with 4.
constexpr int kScaleWide = 3;
constexpr int kScalePlain = 4;
constexpr int kBlock = 8;
// The file header and the first chunk header come in one read.
constexpr uint32_t kPrepReadSize = kMveFileHeaderSize + kMveChunkHeaderSize;
// An I/O buffer that has to grow gets this much more than asked.
constexpr uint32_t kIoSlack = 100;

// Outlives the movies: neither EndMovie nor ReleaseMovie clears it, so the host need not set its
// hooks again for the next file.
MovieLibraryHooks g_hooks;

// There is a single instance, so only one movie can be open at a time; PrepMovie ends the one
// before it.
struct MovieState {
    bool prepared = false;
    bool ended = false;  // the end record was met
    void* file = nullptr;
    uint32_t track_bit = 1;
    int x = 0;
    int y = 0;

    // The current chunk body and the header of the next chunk behind it.
    uint8_t* io = nullptr;
    // Capacity of io including the slack, not the amount read; body_length is the limit for
    // parsing records.
    uint32_t io_size = 0;
    bool io_owned = false;
    uint32_t body_length = 0;
    uint32_t pos = 0;  // the next record header in the body
    uint8_t next_header[kMveChunkHeaderSize] = {};

    // Skip bits and block map hold for the rest of their chunk.
    bool has_skip = false;
    const uint8_t* skip = nullptr;
    uint32_t skip_size = 0;
    bool has_map = false;
    const uint8_t* map = nullptr;
    uint32_t map_size = 0;

    // Counts show-frame records, including those dropped or not handed on; frames_dropped counts
    // just the late ones passed over.
    int32_t frames_met = 0;
    int32_t frames_dropped = 0;
    // Shared with mvesound_frame_sync, which gets a pointer to it; show_frame reads late and sets
    // dropped.
    MveFrameFlags flags = {};
    // Three bytes per entry. Palette and gradient records change only this copy; the host receives
    // colours when a show-frame record is met.
    uint8_t palette[3 * kMvePaletteEntries] = {};

    // Both surfaces are made together with the same size and format, or neither is kept. Decoding
    // gets both, and the host is shown current.
    DirectDrawSurface* current = nullptr;
    DirectDrawSurface* other = nullptr;
    int32_t width = 0;  // pixels
    int32_t height = 0;
    int32_t fields = 1;
    bool true_colour = false;
    // The area of the last decoded video record, in pixels and lines.
    int32_t src_x = 0;
    int32_t src_y = 0;
    int32_t display_width = 0;
    int32_t display_height = 0;
};

MovieState g_movie;
const uint8_t kBlackPalette[3 * kMvePaletteEntries] = {};

// Continue with the next record.
constexpr int kNextRecord = 1;

// Rounds down to a multiple, also below zero, where C++ division would round towards zero: for -5
// and 4, q goes from -1 to -2 and the result is -8.
int64_t floor_to(int64_t value, int64_t multiple) {
    int64_t q = value / multiple;
    if (value % multiple != 0 && value < 0) --q;
    return q * multiple;
}

// Reads n bytes to the start of the I/O buffer, growing it first when needed.
bool read_io(uint32_t n) {
    MovieState& m = g_movie;
    if (m.io_size < n) {
        // The old contents are dropped, not copied, as each read starts at the front of the
        // buffer. Pointers into the old buffer are dead from here on.
        if (m.io != nullptr && m.io_owned && g_hooks.free != nullptr) g_hooks.free(m.io);
        m.io = nullptr;
        m.io_size = 0;
        m.io_owned = false;
        if (g_hooks.alloc == nullptr) return false;
        m.io = static_cast<uint8_t*>(g_hooks.alloc(size_t(n) + kIoSlack));
        if (m.io == nullptr) return false;
        // A request for 5000 bytes leaves a capacity of 5100, so a later chunk of up to 5100
        // bytes, next header included, needs no new allocation.
        m.io_size = n + kIoSlack;
        m.io_owned = true;
    }
    return g_hooks.read != nullptr && g_hooks.read(m.file, m.io, n) != 0;
}

// The chunk the kept header announces, with the next chunk's header.
bool read_chunk() {
    MovieState& m = g_movie;
    MveChunkHeader header = mvefile_chunk_header(m.next_header);
    // Skip bits and block map are pointers to record data of the old chunk, so they must be
    // forgotten before the read overwrites or frees it.
    m.has_skip = m.has_map = false;
    m.skip = m.map = nullptr;
    m.skip_size = m.map_size = 0;
    if (!read_io(uint32_t(header.length) + kMveChunkHeaderSize)) return false;
    m.body_length = header.length;
    m.pos = 0;
    // The next header lies directly behind the body. It is kept outside the buffer until the
    // end-of-chunk record asks for that chunk.
    std::memcpy(m.next_header, m.io + header.length, kMveChunkHeaderSize);
    return true;
}

void release_surfaces() {
    MovieState& m = g_movie;
    if (m.current != nullptr) m.current->Release();
    if (m.other != nullptr) m.other->Release();
    m.current = m.other = nullptr;
}

// Returns null on failure. Otherwise the caller owns one reference, which release_surfaces gives
// up.
DirectDrawSurface* create_surface(int32_t width, int32_t height, bool true_colour) {
    DDSURFACEDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    DDPIXELFORMAT& f = desc.ddpfPixelFormat;
    f.dwSize = sizeof f;
    f.dwFlags = DDPF_RGB;
    if (true_colour) {
        // Five bits each for red, green and blue; the top bit is in no mask.
        f.dwRGBBitCount = 16;
        f.dwRBitMask = 0x7C00;
        f.dwGBitMask = 0x03E0;
        f.dwBBitMask = 0x001F;
    } else {
        f.dwRGBBitCount = 8;
        f.dwFlags |= DDPF_PALETTEINDEXED8;
    }
    DirectDrawSurface* surface = nullptr;
    if (g_hooks.draw->CreateSurface(&desc, &surface, nullptr) != DD_OK) return nullptr;
    return surface;
}

int video_setup(const MveRecord& record) {
    MovieState& m = g_movie;
    MveVideoSetupRecord v;
    if (mvefile_video_setup(record, &v) != 0) return kMovieInvalidFile;
    // The old pair goes first, so after a setup that fails below, no picture of the former size is
    // left to decode into or show.
    release_surfaces();
    if (v.width == 0 || v.height == 0 || v.fields == 0) return kMovieBuffersError;
    // In 64 bits: the file's sizes multiply far past 32.
    int64_t width = int64_t(v.width) * kBlock;
    int64_t height = int64_t(v.height) * kBlock * v.fields;
    // Checked before anything is made for a picture the screen cannot show.
    int64_t shown = floor_to(width * 4 / g_hooks.scale_mode, 16);
    // A negative position asks for centring and counts as 0 here, so a centred picture only has to
    // be no larger than the screen.
    if (std::max(m.x, 0) + shown > g_hooks.screen_width ||
        std::max(m.y, 0) + height > g_hooks.screen_height ||
        (v.true_colour != 0 && !g_hooks.true_colour_allowed)) {
        return kMovieDoesNotFit;
    }
    bool true_colour = v.true_colour != 0;
    m.current = create_surface(int32_t(width), int32_t(height), true_colour);
    m.other = m.current != nullptr ? create_surface(int32_t(width), int32_t(height), true_colour)
                                   : nullptr;
    if (m.other == nullptr) {
        release_surfaces();
        return kMovieBuffersError;
    }
    m.width = int32_t(width);
    m.height = int32_t(height);
    m.fields = v.fields;
    m.true_colour = true_colour;
    // The area belongs to the former picture; zero means nothing has been decoded at the new size
    // yet.
    m.src_x = m.src_y = m.display_width = m.display_height = 0;
    mvevideo_setup(m.width, m.height, m.fields);
    return kNextRecord;
}

bool lock(DirectDrawSurface* surface, DDSURFACEDESC* desc) {
    *desc = DDSURFACEDESC{};
    desc->dwSize = sizeof *desc;
    return surface->Lock(nullptr, desc, DDLOCK_WAIT, nullptr) == DD_OK;
}

int video_record(const MveRecord& record) {
    MovieState& m = g_movie;
    if (record.type == kMveVideoCoded && record.version < kMveVideoCodedMinVersion) {
        return kMovieInvalidFile;
    }
    MveVideoHeader h;
    if (mvefile_video_header(record, &h) != 0) return kMovieInvalidFile;
    // There is no decoder for 16-bit pictures.
    if (m.true_colour) return kMovieInvalidFile;
    if (m.current == nullptr) return kMovieSurfaceLost;
    // A record whose map or skip bits have not come in this chunk is passed over without an error,
    // and before the exchange, so the surfaces keep their roles.
    if ((record.type == kMveVideoSkipBits && (!m.has_map || !m.has_skip)) ||
        (record.type == kMveVideoCoded && !m.has_map)) {
        return kNextRecord;
    }
    if (mvevideo_area_fits(h) == 0) return kMovieInvalidFile;
    // Swapped only after the area check and before locking, so the decoder and the following show
    // both see the new roles.
    if ((h.flags & kMveVideoExchange) != 0) std::swap(m.current, m.other);

    DDSURFACEDESC cur, oth;
    if (!lock(m.current, &cur)) return kMovieSurfaceLost;
    if (!lock(m.other, &oth)) {
        m.current->Unlock(nullptr);
        return kMovieSurfaceLost;
    }
    int result = kMovieSurfaceLost;
    // MveFrameBuffers carries one pitch for both pictures, so the two must agree, and a row must
    // hold at least width bytes at one byte per pixel.
    if (cur.lPitch == oth.lPitch && cur.lPitch >= m.width) {
        MveFrameBuffers buffers{static_cast<uint8_t*>(cur.lpSurface),
                                static_cast<uint8_t*>(oth.lpSurface), cur.lPitch};
        int decoded;
        if (record.type == kMveVideoFullMap) {
            decoded = mvevideo_decode_full_map(h, buffers);
        } else if (record.type == kMveVideoSkipBits) {
            decoded = mvevideo_decode_skip_bits(h, m.map, m.map_size, m.skip, m.skip_size, buffers);
        } else {
            decoded = mvevideo_decode_coded(h, m.map, m.map_size, buffers);
        }
        result = decoded == 0 ? kNextRecord : kMovieInvalidFile;
    }
    m.other->Unlock(nullptr);
    m.current->Unlock(nullptr);
    m.src_x = h.x * kBlock;
    m.src_y = h.y * kBlock * m.fields;
    m.display_width = h.width * kBlock;
    m.display_height = h.height * kBlock * m.fields;
    return result;
}

void show(int32_t shown_width) {
    MovieState& m = g_movie;
    if (g_hooks.show_frame == nullptr || m.current == nullptr) return;
    int x = m.x, y = m.y;
    // Centres on a multiple of 4: on a 640-pixel screen a shown width of 412 leaves 228, half is
    // 114, and x becomes 112.
    if (x < 0) x = int(floor_to((g_hooks.screen_width - shown_width) / 2, 4));
    if (y < 0) y = (g_hooks.screen_height - m.height) / 2;
    if (g_hooks.scale_mode == kScaleWide) {
        // Wide mode passes the full picture width from column 0, even if the last record covered
        // fewer columns; only the lines follow the decoded area.
        g_hooks.show_frame(m.current, m.width, m.height, 0, m.src_y, shown_width, m.display_height,
                           x, y);
    } else {
        g_hooks.show_frame(m.current, m.width, m.height, m.src_x, m.src_y, m.display_width,
                           m.display_height, x, y);
    }
}

// Every show mode is shown as mode 0: the library draws into no screen memory.
int show_frame(const MveRecord& record) {
    MovieState& m = g_movie;
    MveShowFrameRecord s;
    if (mvefile_show_frame(record, &s) != 0) return kMovieInvalidFile;
    ++m.frames_met;
    // Only entries of the palette are handed on.
    bool in_palette = s.first < kMvePaletteEntries;
    // Clips the run at the end of the palette: starting 6 entries before the end with a count of
    // 10 hands on 6.
    int count = in_palette ? std::min<int>(s.count, kMvePaletteEntries - s.first) : 0;
    bool colours_change = s.count != 0 && !m.has_skip;
    if (g_hooks.palette != nullptr && in_palette) {
        // When colours change, the entries go black before the new picture appears and get their
        // real values after it, so the picture is not seen in the old colours. Otherwise the
        // stored palette is passed at once. The callback gets the start of the whole table, not
        // the first changed entry, and can be called with a count of 0.
        g_hooks.palette(colours_change ? kBlackPalette : m.palette, s.first, count);
    }
    if (m.has_skip) {
        // A frame of skip bits is not handed on.
    } else if (m.flags.late && s.count == 0) {
        m.flags.dropped = true;
        ++m.frames_dropped;
    } else {
        int64_t wide = int64_t(m.width) * 4 / g_hooks.scale_mode;
        // Gives widths of a multiple of 16 plus 12: 320 in wide mode is 426, less 12 is 414, cut
        // to 400, shown as 412.
        show(int32_t(floor_to(wide - 12, 16) + 12));
    }
    if (g_hooks.palette != nullptr && in_palette && colours_change) {
        g_hooks.palette(m.palette, s.first, count);
    }
    // Ends the current step, for a dropped or withheld frame as well as a shown one.
    return kMovieOk;
}

// Fills up to two rectangles of entries row by row. Red rises down the rows of the first, green
// down those of the second, and blue rises across the columns of both.
int gradient(const MveRecord& record) {
    MveGradientRecord g;
    if (mvefile_gradient(record, &g) != 0) return kMovieInvalidFile;
    for (int block = 0; block < 2; ++block) {
        int rows = g.rows[block], columns = g.columns[block];
        for (int i = 0; i < rows; ++i) {
            for (int j = 0; j < columns; ++j) {
                int entry = g.first[block] + i * columns + j;
                if (entry >= kMvePaletteEntries) continue;
                // Runs from 0 in the first row to 63 in the last; row 3 of 8 gives 63 * 3 / 7 =
                // 27. A single row gives 0, which avoids dividing by zero.
                int down = rows > 1 ? 63 * i / (rows - 1) : 0;
                // Blue is scaled to five eighths and reaches 39 at most; column 3 of 8 gives 27 *
                // 5 / 8 = 16.
                int across = columns > 1 ? 63 * j / (columns - 1) * 5 / 8 : 0;
                uint8_t* rgb = g_movie.palette + 3 * entry;
                rgb[0] = uint8_t(block == 0 ? down : 0);
                rgb[1] = uint8_t(block == 0 ? 0 : down);
                rgb[2] = uint8_t(across);
            }
        }
    }
    return kNextRecord;
}

int palette(const MveRecord& record) {
    MvePaletteRecord p;
    if (mvefile_palette(record, &p) != 0) return kMovieInvalidFile;
    // The copy relies on mvefile_palette to keep first and written within the table.
    if (p.written > 0) std::memcpy(g_movie.palette + 3 * p.first, p.rgb, 3u * p.written);
    return kNextRecord;
}

int audio(const MveRecord& record) {
    MveAudioRecord a;
    if (mvefile_audio(record, &a) != 0) return kMovieInvalidFile;
    const uint8_t* data = record.type == kMveAudioData ? a.data : nullptr;
    // Checked before the track mask, so a bad record stops the movie even when it belongs to a
    // track that is not being played.
    if (mvesound_check_audio(a.length, data, a.size) != 0) return kMovieInvalidFile;
    if ((a.track_mask & g_movie.track_bit) != 0) mvesound_audio(data, a.length);
    return kNextRecord;
}

// kNextRecord, kMovieOk when a frame was met, or a negative result.
int interpret(const MveRecord& record) {
    MovieState& m = g_movie;
    switch (record.type) {
        case kMveEndOfMovie:
            m.ended = true;
            return kMovieEnded;
        case kMveEndOfChunk:
            // read_chunk sets pos back to 0, so the loop in StepMovie carries on with the first
            // record of the new body.
            return read_chunk() ? kNextRecord : kMovieReadError;
        case kMveCreateTimer: {
            MveTimerRecord t;
            if (mvefile_timer(record, &t) != 0) return kMovieInvalidFile;
            return mvesound_create_timer(t.rate, t.subdivision) == 0 ? kNextRecord
                                                                     : kMovieTimerError;
        }
        case kMveSoundSetup: {
            MveSoundSetupRecord s;
            if (mvefile_sound_setup(record, &s) != 0) return kMovieInvalidFile;
            int r = mvesound_setup(g_hooks.sound, s.flags, s.rate, s.min_length, g_hooks.volume,
                                   g_hooks.pan);
            return r == 0 ? kNextRecord : kMovieSoundError;
        }
        case kMveFrameSync:
            mvesound_frame_sync(&m.flags);
            return kNextRecord;
        case kMveVideoSetup:
            return video_setup(record);
        case kMveVideoFullMap:
        case kMveVideoSkipBits:
        case kMveVideoCoded:
            return video_record(record);
        case kMveShowFrame:
            return show_frame(record);
        case kMveAudioData:
        case kMveAudioSilence:
            return audio(record);
        case kMvePaletteGradient:
            return gradient(record);
        case kMvePalette:
            return palette(record);
        case kMvePackedPalette:
            return mvefile_packed_palette(record, m.palette) == 0 ? kNextRecord : kMovieInvalidFile;
        case kMveSkipBits:
            m.has_skip = true;
            // Only the pointer is kept, not a copy; read_chunk clears it when the chunk ends.
            m.skip = record.data;
            m.skip_size = record.length;
            return kNextRecord;
        case kMveBlockMap:
            m.has_map = true;
            m.map = record.data;
            m.map_size = record.length;
            return kNextRecord;
        default:  // video mode records and types beyond the known ones
            return kNextRecord;
    }
}

}  // namespace

// The buffer is freed with whichever function is set at that moment, so change the pair only while
// no buffer is held, as after ReleaseMovie.
void SetMemoryFuncs(MovieAllocFunc alloc, MovieFreeFunc free) {
    g_hooks.alloc = alloc;
    g_hooks.free = free;
}

void SetReadFunc(MovieReadFunc read) { g_hooks.read = read; }
void SetSoundObject(DirectSound* sound) { g_hooks.sound = sound; }

void SetSoundVolume(int32_t attenuation) {
    // Kept for the next sound setup record as well as passed on at once.
    g_hooks.volume = attenuation;
    mvesound_set_volume(attenuation);
}

void SetDrawObject(DirectDraw* draw) { g_hooks.draw = draw; }

void SetScreenGeometry(int width, int height, int visible_lines, void* screen_memory, int bank_size,
                       int bank_granularity, MovieBankSwitchFunc bank_switch,
                       int true_colour_allowed) {
    g_hooks.screen_width = width;
    g_hooks.screen_height = height;
    g_hooks.visible_lines = visible_lines;
    g_hooks.screen_memory = screen_memory;
    g_hooks.bank_size = bank_size;
    g_hooks.bank_granularity = bank_granularity;
    g_hooks.bank_switch = bank_switch;
    g_hooks.true_colour_allowed = true_colour_allowed != 0;
}

void SetShowFrameFunc(MovieShowFrameFunc show) { g_hooks.show_frame = show; }
void SetPaletteFunc(MoviePaletteFunc palette) { g_hooks.palette = palette; }
void SetScaleMode(int mode) { g_hooks.scale_mode = mode == kScaleWide ? kScaleWide : kScalePlain; }

void GetFrameCounts(int32_t* met, int32_t* dropped) {
    if (met != nullptr) *met = g_movie.frames_met;
    if (dropped != nullptr) *dropped = g_movie.frames_dropped;
}

int PrepMovie(void* file, int x, int y, int track) {
    MovieState& m = g_movie;
    if (g_hooks.draw == nullptr) return kMovieNoDrawObject;
    EndMovie();
    mvesound_begin();
    m.file = file;
    m.x = x;
    m.y = y;
    // Track 2 gives mask 4. Masking with 31 keeps the shift within the width of the type.
    m.track_bit = 1u << (unsigned(track) & 31);
    m.ended = false;
    m.has_skip = m.has_map = false;
    if (!read_io(kPrepReadSize) || mvefile_header_ok(m.io) == 0) {
        EndMovie();
        return kMovieInvalidFile;
    }
    // Must be copied out first, because read_chunk reads over the same buffer.
    std::memcpy(m.next_header, m.io + kMveFileHeaderSize, kMveChunkHeaderSize);
    if (!read_chunk()) {
        EndMovie();
        return kMovieReadError;
    }
    m.prepared = true;
    m.frames_met = m.frames_dropped = 0;
    m.flags = MveFrameFlags{};
    return kMovieOk;
}

// Runs records until one yields something other than kNextRecord. Errors end the movie, so the
// next call returns kMovieNotPrepared; after the end record it stays prepared and further calls
// return kMovieEnded.
int StepMovie() {
    MovieState& m = g_movie;
    if (!m.prepared) return kMovieNotPrepared;
    if (m.ended) return kMovieEnded;
    for (;;) {
        MveRecord record;
        int result = mvefile_next_record(m.io, m.body_length, &m.pos, &record) == 0
                         ? interpret(record)
                         : kMovieInvalidFile;
        if (result == kNextRecord) continue;
        if (result < kMovieEnded) EndMovie();
        return result;
    }
}

// Does nothing unless a movie is prepared. Buffer, surfaces and frame counts are left alone, so
// the counts can still be read and the buffer serves the next movie.
void EndMovie() {
    MovieState& m = g_movie;
    if (!m.prepared) return;
    mvesound_end();
    m.prepared = false;
    m.ended = false;
}

void ReleaseMovie() {
    MovieState& m = g_movie;
    // Sound is ended before the memory and surfaces go.
    EndMovie();
    if (m.io != nullptr && m.io_owned && g_hooks.free != nullptr) g_hooks.free(m.io);
    m.io = nullptr;
    m.io_size = 0;
    m.io_owned = false;
    release_surfaces();
    m.true_colour = false;
    m.width = m.height = 0;
}
