// The movie file format: the file header, chunk and record headers, and the
// fields of every record type by version, each read through one bounded
// record reader. What a record does belongs to movielib, mvevideo and mvesound.
#pragma once

#include <cstdint>

enum {
    kMveFileHeaderSize = 26,
    kMveChunkHeaderSize = 4,
    kMveRecordHeaderSize = 4,
    kMveVideoHeaderSize = 14,
    kMvePaletteEntries = 256,
    kMvePackedPaletteGroups = 32,
};

enum MveRecordType {
    kMveEndOfMovie = 0,
    kMveEndOfChunk = 1,
    kMveCreateTimer = 2,
    kMveSoundSetup = 3,
    kMveFrameSync = 4,
    kMveVideoSetup = 5,
    kMveVideoFullMap = 6,
    kMveShowFrame = 7,
    kMveAudioData = 8,
    kMveAudioSilence = 9,
    kMveVideoMode = 10,
    kMvePaletteGradient = 11,
    kMvePalette = 12,
    kMvePackedPalette = 13,
    kMveSkipBits = 14,
    kMveBlockMap = 15,
    kMveVideoSkipBits = 16,
    kMveVideoCoded = 17,
};

// Sound setup flags.
enum {
    kMveSoundStereo = 0x01,
    kMveSoundSixteenBit = 0x02,
    kMveSoundCompressed = 0x04,
};

// Video header flags.
enum { kMveVideoExchange = 0x01 };

// Coded blocks come from version 3 on.
enum { kMveVideoCodedMinVersion = 3 };

// Reads little-endian fields of one record's data; a read past the end
// answers 0 and marks the reader failed for good.
struct MveReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t pos;
    bool failed;
};

void mvefile_reader_init(MveReader* reader, const uint8_t* data, uint32_t size);
uint8_t mvefile_read_u8(MveReader* reader);
uint16_t mvefile_read_u16(MveReader* reader);
uint32_t mvefile_read_u32(MveReader* reader);
// The next count bytes, or NULL (and failed) when fewer are left.
const uint8_t* mvefile_read_bytes(MveReader* reader, uint32_t count);

// 1 when the 26 bytes are a movie's file header (signature, size, version and
// check), else 0.
int mvefile_header_ok(const uint8_t* bytes);

struct MveChunkHeader {
    uint16_t length;  // body bytes
    uint16_t type;    // not examined
};
MveChunkHeader mvefile_chunk_header(const uint8_t* bytes);

struct MveRecord {
    uint16_t length;
    uint8_t type;
    uint8_t version;
    const uint8_t* data;  // length bytes inside the chunk body
};

// The record whose header starts at *pos of a chunk body of body_length
// bytes; *pos moves past its data. 0, or -1 when its header or data runs past
// the body.
int mvefile_next_record(const uint8_t* body, uint32_t body_length, uint32_t* pos, MveRecord* out);

// Record layouts. Each parser answers 0, or -1 when the record is shorter than
// its type and version need.
struct MveTimerRecord {
    uint32_t rate;
    uint16_t subdivision;
};
int mvefile_timer(const MveRecord& record, MveTimerRecord* out);

struct MveSoundSetupRecord {
    uint16_t flags;  // kMveSound*; compressed only from version 1 on
    uint16_t rate;
    uint32_t min_length;
};
int mvefile_sound_setup(const MveRecord& record, MveSoundSetupRecord* out);

struct MveVideoSetupRecord {
    uint16_t width;   // blocks
    uint16_t height;  // blocks
    uint16_t fields;
    uint16_t true_colour;
};
int mvefile_video_setup(const MveRecord& record, MveVideoSetupRecord* out);

// The header of records 6, 16 and 17, and their block data after it.
struct MveVideoHeader {
    uint16_t x;  // blocks
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint16_t flags;
    const uint8_t* data;
    uint32_t size;
};
int mvefile_video_header(const MveRecord& record, MveVideoHeader* out);

struct MveShowFrameRecord {
    uint16_t first;
    uint16_t count;
    uint16_t mode;
};
int mvefile_show_frame(const MveRecord& record, MveShowFrameRecord* out);

// Types 8 and 9: the data after the 6 fixed bytes (none for silence).
struct MveAudioRecord {
    uint16_t track_mask;
    uint16_t length;  // decoded bytes
    const uint8_t* data;
    uint32_t size;
};
int mvefile_audio(const MveRecord& record, MveAudioRecord* out);

struct MveGradientRecord {
    uint8_t first[2];
    uint8_t rows[2];
    uint8_t columns[2];
};
int mvefile_gradient(const MveRecord& record, MveGradientRecord* out);

// Type 12: the triples of the entries it writes (those below 256) must be there.
struct MvePaletteRecord {
    uint16_t first;
    uint16_t count;
    uint16_t written;  // entries at first.. that lie in the palette
    const uint8_t* rgb;
};
int mvefile_palette(const MveRecord& record, MvePaletteRecord* out);

// Type 13 applied to a 768-byte palette; a record short of its groups changes
// nothing.
int mvefile_packed_palette(const MveRecord& record, uint8_t* palette);
