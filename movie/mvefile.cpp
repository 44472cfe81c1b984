/*
 * Turns the raw bytes of a movie into header checks, chunk headers, records and typed fields. The
 * caller steps through a chunk body with mvefile_next_record and gives each record to the parser
 * for its type; the parsers do not look at the type themselves. They read through an MveReader
 * whose failure lasts, so fields can be read in a row and failed tested afterwards. Block, sound
 * and type-12 palette bytes are not copied: the results point into the caller's chunk body and are
 * good only as long as it is.
 */
#include "movie/mvefile.h"

#include <cstring>

namespace {

constexpr char kMveSignature[20] = "Brackwell MVE File\x1A";  // and its closing 0
constexpr uint16_t kMveVersion = 0x0100;
// Cut to 16 bits: 0xFEFF + 0x1234 is 0x11133, kept as 0x1133.
constexpr uint16_t kMveCheck = uint16_t(~kMveVersion + 0x1234);

uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

MveReader reader_of(const MveRecord& record) {
    MveReader r;
    mvefile_reader_init(&r, record.data, record.length);
    return r;
}

}  // namespace

void mvefile_reader_init(MveReader* reader, const uint8_t* data, uint32_t size) {
    reader->data = data;
    reader->size = size;
    reader->pos = 0;
    reader->failed = false;
}

const uint8_t* mvefile_read_bytes(MveReader* reader, uint32_t count) {
    // Compares with what is left instead of adding to pos, which could wrap; this relies on pos
    // never passing size. With size 10 and pos 8, a count of 4 fails and leaves pos at 8, while a
    // count of 0 succeeds even at the end.
    if (reader->failed || count > reader->size - reader->pos) {
        reader->failed = true;
        return nullptr;
    }
    const uint8_t* p = reader->data + reader->pos;
    reader->pos += count;
    return p;
}

uint8_t mvefile_read_u8(MveReader* reader) {
    const uint8_t* p = mvefile_read_bytes(reader, 1);
    return p != nullptr ? p[0] : 0;
}

uint16_t mvefile_read_u16(MveReader* reader) {
    const uint8_t* p = mvefile_read_bytes(reader, 2);
    return p != nullptr ? get_u16(p) : 0;
}

uint32_t mvefile_read_u32(MveReader* reader) {
    const uint8_t* p = mvefile_read_bytes(reader, 4);
    // Low half first: the bytes 78 56 34 12 give 0x12345678.
    return p != nullptr ? uint32_t(get_u16(p)) | uint32_t(get_u16(p + 2)) << 16 : 0;
}

int mvefile_header_ok(const uint8_t* bytes) {
    if (std::memcmp(bytes, kMveSignature, sizeof kMveSignature) != 0) return 0;
    return get_u16(bytes + 20) == kMveFileHeaderSize && get_u16(bytes + 22) == kMveVersion &&
           get_u16(bytes + 24) == kMveCheck;
}

MveChunkHeader mvefile_chunk_header(const uint8_t* bytes) {
    return MveChunkHeader{get_u16(bytes), get_u16(bytes + 2)};
}

int mvefile_next_record(const uint8_t* body, uint32_t body_length, uint32_t* pos, MveRecord* out) {
    MveReader r;
    mvefile_reader_init(&r, body, body_length);
    // A position past the body would make size - pos wrap to a huge remainder; held at the end, it
    // makes the header read fail instead.
    r.pos = *pos <= body_length ? *pos : body_length;
    out->length = mvefile_read_u16(&r);
    out->type = mvefile_read_u8(&r);
    out->version = mvefile_read_u8(&r);
    out->data = mvefile_read_bytes(&r, out->length);
    // One test covers a cut header and cut data alike. On failure *pos stays where it was, but
    // *out has already been overwritten.
    if (r.failed) return -1;
    *pos = r.pos;
    return 0;
}

int mvefile_timer(const MveRecord& record, MveTimerRecord* out) {
    MveReader r = reader_of(record);
    out->rate = mvefile_read_u32(&r);
    out->subdivision = mvefile_read_u16(&r);
    return r.failed ? -1 : 0;
}

int mvefile_sound_setup(const MveRecord& record, MveSoundSetupRecord* out) {
    MveReader r = reader_of(record);
    mvefile_read_u16(&r);
    out->flags = mvefile_read_u16(&r);
    out->rate = mvefile_read_u16(&r);
    // Version 0 holds a 16-bit minimum length and cannot ask for compressed sound, so that bit is
    // cleared; later versions need two bytes more.
    if (record.version == 0) {
        out->flags &= uint16_t(~kMveSoundCompressed);
        out->min_length = mvefile_read_u16(&r);
    } else {
        out->min_length = mvefile_read_u32(&r);
    }
    return r.failed ? -1 : 0;
}

int mvefile_video_setup(const MveRecord& record, MveVideoSetupRecord* out) {
    MveReader r = reader_of(record);
    out->width = mvefile_read_u16(&r);
    out->height = mvefile_read_u16(&r);
    out->fields = record.version >= 1 ? mvefile_read_u16(&r) : 1;
    out->true_colour = record.version >= 2 ? mvefile_read_u16(&r) : 0;
    return r.failed ? -1 : 0;
}

int mvefile_video_header(const MveRecord& record, MveVideoHeader* out) {
    MveReader r = reader_of(record);
    mvefile_read_u16(&r);
    mvefile_read_u16(&r);
    out->x = mvefile_read_u16(&r);
    out->y = mvefile_read_u16(&r);
    out->width = mvefile_read_u16(&r);
    out->height = mvefile_read_u16(&r);
    out->flags = mvefile_read_u16(&r);
    if (r.failed) return -1;
    // Taken before the read below moves pos. A record of exactly 14 bytes passes with size 0.
    out->size = r.size - r.pos;
    out->data = mvefile_read_bytes(&r, out->size);
    return 0;
}

int mvefile_show_frame(const MveRecord& record, MveShowFrameRecord* out) {
    MveReader r = reader_of(record);
    out->first = mvefile_read_u16(&r);
    out->count = mvefile_read_u16(&r);
    out->mode = record.version >= 1 ? mvefile_read_u16(&r) : 0;
    return r.failed ? -1 : 0;
}

int mvefile_audio(const MveRecord& record, MveAudioRecord* out) {
    MveReader r = reader_of(record);
    mvefile_read_u16(&r);
    out->track_mask = mvefile_read_u16(&r);
    out->length = mvefile_read_u16(&r);
    if (r.failed) return -1;
    out->size = r.size - r.pos;
    out->data = mvefile_read_bytes(&r, out->size);
    return 0;
}

int mvefile_gradient(const MveRecord& record, MveGradientRecord* out) {
    MveReader r = reader_of(record);
    for (int block = 0; block < 2; ++block) {
        out->first[block] = mvefile_read_u8(&r);
        out->rows[block] = mvefile_read_u8(&r);
        out->columns[block] = mvefile_read_u8(&r);
    }
    return r.failed ? -1 : 0;
}

int mvefile_palette(const MveRecord& record, MvePaletteRecord* out) {
    MveReader r = reader_of(record);
    out->first = mvefile_read_u16(&r);
    out->count = mvefile_read_u16(&r);
    // Entries from first up to 255. With first 250 and count 10 there is room for 6, so 18 bytes
    // must follow; a first of 256 or more writes none and needs no triples.
    uint32_t room = out->first < kMvePaletteEntries ? kMvePaletteEntries - out->first : 0;
    out->written = uint16_t(out->count < room ? out->count : room);
    out->rgb = mvefile_read_bytes(&r, 3u * out->written);
    return r.failed ? -1 : 0;
}

int mvefile_packed_palette(const MveRecord& record, uint8_t* palette) {
    // Checked whole before anything is written.
    MveReader r = reader_of(record);
    for (int group = 0; group < kMvePackedPaletteGroups; ++group) {
        uint8_t mask = mvefile_read_u8(&r);
        // One triple for each set bit: a mask of 0x05 is followed by 6 bytes.
        mvefile_read_bytes(&r, 3u * uint32_t(__builtin_popcount(mask)));
    }
    if (r.failed) return -1;
    // Starts over from the first mask. The walk above has shown that these same reads succeed, so
    // memcpy gets no null source.
    r = reader_of(record);
    for (int group = 0; group < kMvePackedPaletteGroups; ++group) {
        uint8_t mask = mvefile_read_u8(&r);
        // Triples are stored from the lowest bit up, so the bits must be walked in that order.
        // Group 2, bit 3 is entry 19, at byte 57 of the palette.
        for (int bit = 0; bit < 8; ++bit) {
            if ((mask & (1 << bit)) == 0) continue;
            std::memcpy(palette + 3 * (group * 8 + bit), mvefile_read_bytes(&r, 3), 3);
        }
    }
    return 0;
}
