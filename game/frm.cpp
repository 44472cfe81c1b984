/*
 * Moves FRM art between its file form, where integers are big-endian and packed, and a buffer with
 * the same layout in the machine's byte order. Whole files are loaded by one read into the
 * caller's or a new buffer, converted in place and checked frame by frame; the stream functions
 * instead take a header or a run of frames field by field from an open file. Fields in the buffer
 * go through plain header structs and unaligned accessors, because they can lie at any address.
 * Writing a whole FRM checks its frames first, then sends the header and each stored rotation in
 * order.
 */
#include "game/frm.h"

#include <cstdint>

#include "game/unaligned.h"
#include "plib/db.h"
#include "plib/memory.h"

namespace {

unsigned char* bytes_of(Art* art) { return reinterpret_cast<unsigned char*>(art); }
const unsigned char* bytes_of(const Art* art) {
    return reinterpret_cast<const unsigned char*>(art);
}
unsigned char* bytes_of(ArtFrame* frame) { return reinterpret_cast<unsigned char*>(frame); }
const unsigned char* bytes_of(const ArtFrame* frame) {
    return reinterpret_cast<const unsigned char*>(frame);
}

// A frame whose header says it starts at byte `at` of a stretch of room
// bytes: its pixel size must be width x height and it must end inside.
bool frame_fits(const ArtFrameHeader& frame, int64_t at, int64_t room) {
    // The product is taken in 64 bits, since 65535 x 65535 overflows an int. It cannot be
    // negative, so a frame with a negative size is refused here too.
    if (frame.size != int64_t(frame.width) * frame.height) return false;
    return at + kArtFrameHeaderSize + frame.size <= room;
}

// Tells whether a rotation reuses the frames of rotation 0 instead of having its own. With the
// offsets 0, 0, 0, 0, 0, 0 one stored set serves all six. Rotation 0 itself must answer false, or
// its frames would be skipped by the walk and by the writer.
bool shares_rotation_0(const ArtHeader& header, int rotation) {
    return rotation > 0 && header.offsets[rotation] == header.offsets[0];
}

int read_u16(XFile* file, uint16_t* value) { return db_read_u16_be(file, value); }

int read_i16(XFile* file, int16_t* value) {
    uint16_t raw;
    // The 16 bits are read unsigned and then taken as signed: 0xFFFE becomes -2. On failure *value
    // is left as it was.
    if (db_read_u16_be(file, &raw) != 0) return -1;
    *value = int16_t(raw);
    return 0;
}

// Reads count frames into room bytes from first; *used is where they end.
int read_frames(unsigned char* first, XFile* file, int count, int64_t room, int64_t* used) {
    int64_t at = 0;
    for (int i = 0; i < count; ++i) {
        // The room for the header is checked before its fields are read, the room for the pixels
        // once the size is known.
        if (at + kArtFrameHeaderSize > room) return -1;
        ArtFrameHeader frame;
        if (read_u16(file, &frame.width) != 0 || read_u16(file, &frame.height) != 0 ||
            db_read_i32_be(file, &frame.size) != 0 || read_i16(file, &frame.x) != 0 ||
            read_i16(file, &frame.y) != 0) {
            return -1;
        }
        // This has to come before the pixel read: it ties the size to the dimensions and to the
        // room left, so the read below cannot run past the buffer.
        if (!frame_fits(frame, at, room)) return -1;
        unsigned char* out = first + at;
        // Stored byte by field through the accessor because a frame can start at an odd address: a
        // 3 x 3 frame takes 12 + 9 = 21 bytes, so the next one begins at byte 21.
        art_frm_set_frame(reinterpret_cast<ArtFrame*>(out), &frame);
        size_t size = size_t(frame.size);
        if (size > 0 && db_fread(out + kArtFrameHeaderSize, 1, size, file) != size) return -1;
        at += kArtFrameHeaderSize + frame.size;
    }
    *used = at;
    return 0;
}

uint16_t be16(const unsigned char* at) { return uint16_t(at[0] << 8 | at[1]); }

// The bytes are widened to unsigned before the shift, since a first byte of 0x80 or more shifted
// by 24 would not fit a signed int. FF FF FF FE gives -2.
int32_t be32(const unsigned char* at) {
    return int32_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
}

// The header's fields from the file's big-endian bytes.
void header_from_file(const unsigned char* b, ArtHeader* header) {
    header->version = be32(b + kArtFieldVersion);
    header->fps = be16(b + kArtFieldFps);
    header->action_frame = be16(b + kArtFieldActionFrame);
    header->frame_count = be16(b + kArtFieldFrameCount);
    for (int r = 0; r < kArtRotations; ++r) {
        // The six x shifts lie together at bytes 10 to 21, the six y shifts at 22 to 33 and the
        // offsets at 34 to 57, so each array has its own stride from its own base.
        header->x_shift[r] = int16_t(be16(b + kArtFieldXShift + 2 * r));
        header->y_shift[r] = int16_t(be16(b + kArtFieldYShift + 2 * r));
        header->offsets[r] = be32(b + kArtFieldOffsets + 4 * r);
    }
    header->data_size = be32(b + kArtFieldDataSize);
}

// Walks the frames of every rotation that has its own, in file order, within
// room bytes of frame data: they must follow one another from its start (the
// file is read in order, so frames anywhere else would leave gaps or land on
// frames already read), and each must fit. With from_file every frame header
// is first turned from the file's byte order into the machine's.
bool walk_frames(unsigned char* data, const ArtHeader& header, int64_t room, bool from_file) {
    // Where the frames walked so far end, and so the one offset at which the next stored rotation
    // may start.
    int64_t done = 0;
    for (int r = 0; r < kArtRotations; ++r) {
        if (shares_rotation_0(header, r)) continue;
        // Rotation 0 must start at 0. If it holds two frames of 112 bytes each, rotation 1 must
        // have the offset 224, or 0 to share the frames of rotation 0.
        if (header.offsets[r] != done) return false;
        for (int f = 0; f < header.frame_count; ++f) {
            if (done + kArtFrameHeaderSize > room) return false;
            ArtFrame* at = reinterpret_cast<ArtFrame*>(data + done);
            ArtFrameHeader frame;
            if (from_file) {
                const unsigned char* b = data + done;
                // All fields are copied out before art_frm_set_frame writes over the same bytes.
                // Converting a header twice would swap it back, which is why shared rotations are
                // skipped above.
                frame = {be16(b + kArtFrameFieldWidth), be16(b + kArtFrameFieldHeight),
                         be32(b + kArtFrameFieldSize), int16_t(be16(b + kArtFrameFieldX)),
                         int16_t(be16(b + kArtFrameFieldY))};
                art_frm_set_frame(at, &frame);
            } else {
                art_frm_get_frame(at, &frame);
            }
            // The size is checked before it moves the position on, so the next header is looked
            // for inside the room. A refused file leaves the headers up to this one already
            // converted.
            if (!frame_fits(frame, done, room)) return false;
            done += kArtFrameHeaderSize + frame.size;
        }
    }
    return true;
}

// The check before writing. The room is the data size in the Art's own header, so the caller must
// have a buffer that really holds that many bytes after the header.
bool frames_fit(const Art* art) {
    ArtHeader header;
    art_frm_get_header(art, &header);
    if (header.data_size < 0) return false;
    // Walking without from_file only reads.
    auto* data = const_cast<unsigned char*>(bytes_of(art)) + kArtHeaderSize;
    return walk_frames(data, header, header.data_size, false);
}

// The whole file (as much of it as the buffer holds) in one read, then every
// integer of the header and the frames turned into the machine's order in
// place.
int read_file(XFile* file, Art* art, int length) {
    if (art == nullptr || length < kArtHeaderSize) return kArtFrmBadHeader;
    unsigned char* b = bytes_of(art);
    size_t got = db_fread(b, 1, size_t(length), file);
    // A short read is accepted as long as the header is whole; whether the frames are complete is
    // judged below from the bytes that arrived.
    if (got < size_t(kArtHeaderSize)) return kArtFrmBadHeader;
    ArtHeader header;
    header_from_file(b, &header);
    art_frm_set_header(art, &header);
    if (header.data_size < 0) return kArtFrmBadHeader;

    // The room is the smaller of what was read and what the header claims. Of 1000 bytes read, 938
    // follow the header: a data size of 900 gives 900, one of 2000 gives 938.
    int64_t room = int64_t(got) - kArtHeaderSize;
    if (header.data_size < room) room = header.data_size;
    return walk_frames(b + kArtHeaderSize, header, room, true) ? 0 : kArtFrmBadFrame;
}

}  // namespace

// Copies the fields out of an Art that is already in the machine's byte order; bytes fresh from a
// file need header_from_file instead.
void art_frm_get_header(const Art* art, ArtHeader* header) {
    const unsigned char* b = bytes_of(art);
    header->version = unaligned_i32(b + kArtFieldVersion);
    header->fps = unaligned_u16(b + kArtFieldFps);
    header->action_frame = unaligned_u16(b + kArtFieldActionFrame);
    header->frame_count = unaligned_u16(b + kArtFieldFrameCount);
    for (int r = 0; r < kArtRotations; ++r) {
        header->x_shift[r] = unaligned_i16(b + kArtFieldXShift + 2 * r);
        header->y_shift[r] = unaligned_i16(b + kArtFieldYShift + 2 * r);
        header->offsets[r] = unaligned_i32(b + kArtFieldOffsets + 4 * r);
    }
    header->data_size = unaligned_i32(b + kArtFieldDataSize);
}

void art_frm_set_header(Art* art, const ArtHeader* header) {
    unsigned char* b = bytes_of(art);
    unaligned_put_i32(b + kArtFieldVersion, header->version);
    unaligned_put_u16(b + kArtFieldFps, header->fps);
    unaligned_put_u16(b + kArtFieldActionFrame, header->action_frame);
    unaligned_put_u16(b + kArtFieldFrameCount, header->frame_count);
    for (int r = 0; r < kArtRotations; ++r) {
        unaligned_put_i16(b + kArtFieldXShift + 2 * r, header->x_shift[r]);
        unaligned_put_i16(b + kArtFieldYShift + 2 * r, header->y_shift[r]);
        unaligned_put_i32(b + kArtFieldOffsets + 4 * r, header->offsets[r]);
    }
    unaligned_put_i32(b + kArtFieldDataSize, header->data_size);
}

void art_frm_get_frame(const ArtFrame* frame, ArtFrameHeader* header) {
    const unsigned char* b = bytes_of(frame);
    header->width = unaligned_u16(b + kArtFrameFieldWidth);
    header->height = unaligned_u16(b + kArtFrameFieldHeight);
    header->size = unaligned_i32(b + kArtFrameFieldSize);
    header->x = unaligned_i16(b + kArtFrameFieldX);
    header->y = unaligned_i16(b + kArtFrameFieldY);
}

void art_frm_set_frame(ArtFrame* frame, const ArtFrameHeader* header) {
    unsigned char* b = bytes_of(frame);
    unaligned_put_u16(b + kArtFrameFieldWidth, header->width);
    unaligned_put_u16(b + kArtFrameFieldHeight, header->height);
    unaligned_put_i32(b + kArtFrameFieldSize, header->size);
    unaligned_put_i16(b + kArtFrameFieldX, header->x);
    unaligned_put_i16(b + kArtFrameFieldY, header->y);
}

// Reads the header from the current position of the stream. The Art is written only after every
// field has arrived, so a failed read leaves it unchanged.
int art_frm_read_header(Art* art, XFile* file) {
    if (art == nullptr || file == nullptr) return -1;
    ArtHeader header;
    if (db_read_i32_be(file, &header.version) != 0 || read_u16(file, &header.fps) != 0 ||
        read_u16(file, &header.action_frame) != 0 || read_u16(file, &header.frame_count) != 0) {
        return -1;
    }
    // The file holds all x shifts before the first y shift, so the two loops cannot be merged.
    for (int r = 0; r < kArtRotations; ++r) {
        if (read_i16(file, &header.x_shift[r]) != 0) return -1;
    }
    for (int r = 0; r < kArtRotations; ++r) {
        if (read_i16(file, &header.y_shift[r]) != 0) return -1;
    }
    if (db_read_i32_be_array(file, header.offsets, kArtRotations) != 0 ||
        db_read_i32_be(file, &header.data_size) != 0) {
        return -1;
    }
    art_frm_set_header(art, &header);
    return 0;
}

int art_frm_write_header(const Art* art, XFile* file) {
    if (art == nullptr || file == nullptr) return -1;
    ArtHeader header;
    art_frm_get_header(art, &header);
    if (db_write_i32_be(file, header.version) != 0 || db_write_u16_be(file, header.fps) != 0 ||
        db_write_u16_be(file, header.action_frame) != 0 ||
        db_write_u16_be(file, header.frame_count) != 0) {
        return -1;
    }
    for (int r = 0; r < kArtRotations; ++r) {
        // The cast keeps the bit pattern: -2 goes out as 0xFFFE, which read_i16 turns back into
        // -2.
        if (db_write_u16_be(file, uint16_t(header.x_shift[r])) != 0) return -1;
    }
    for (int r = 0; r < kArtRotations; ++r) {
        if (db_write_u16_be(file, uint16_t(header.y_shift[r])) != 0) return -1;
    }
    if (db_write_i32_be_array(file, header.offsets, kArtRotations) != 0 ||
        db_write_i32_be(file, header.data_size) != 0) {
        return -1;
    }
    return 0;
}

// Each frame follows directly on the one before. A count of 0 or less reads nothing and succeeds.
int art_frm_read_frames(ArtFrame* first, XFile* file, int count, int room) {
    if (first == nullptr || file == nullptr) return -1;
    int64_t used;
    return read_frames(bytes_of(first), file, count, room, &used);
}

// Finds each next frame by the size stored in the current one and has no room to check against, so
// the caller must know that count whole frames lie there. art_frm_write makes sure of it with
// frames_fit.
int art_frm_write_frames(const ArtFrame* first, XFile* file, int count) {
    if (first == nullptr || file == nullptr) return -1;
    const unsigned char* at = bytes_of(first);
    for (int i = 0; i < count; ++i) {
        ArtFrameHeader frame;
        art_frm_get_frame(reinterpret_cast<const ArtFrame*>(at), &frame);
        // A negative size would become a huge one in the cast to size_t below.
        if (frame.size < 0) return -1;
        if (db_write_u16_be(file, frame.width) != 0 || db_write_u16_be(file, frame.height) != 0 ||
            db_write_i32_be(file, frame.size) != 0 ||
            db_write_u16_be(file, uint16_t(frame.x)) != 0 ||
            db_write_u16_be(file, uint16_t(frame.y)) != 0) {
            return -1;
        }
        size_t size = size_t(frame.size);
        if (size > 0 && db_fwrite(at + kArtFrameHeaderSize, 1, size, file) != size) return -1;
        at += kArtFrameHeaderSize + size;
    }
    return 0;
}

int art_frm_read(const char* path, Art* buffer, int length) {
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return kArtFrmCannotOpen;
    int result = read_file(file, buffer, length);
    db_fclose(file);
    return result;
}

int art_frm_load(const char* path, Art** out) {
    if (out == nullptr) return kArtFrmOutOfMemory;
    *out = nullptr;
    XFile* file = db_fopen(path, "rb");
    if (file == nullptr) return kArtFrmCannotOpen;
    long length = db_file_length(file);
    // An empty or cut file still gets a buffer, so that the read reports what
    // is wrong with it.
    Art* buffer = nullptr;
    // A length that is negative or beyond 32 bits gets no buffer and is reported as out of memory.
    // This also makes the narrowing casts below exact.
    if (length >= 0 && length <= INT32_MAX) {
        buffer = static_cast<Art*>(internal_malloc(length > 0 ? uint32_t(length) : 1));
    }
    int result = buffer != nullptr ? read_file(file, buffer, int(length)) : kArtFrmOutOfMemory;
    db_fclose(file);
    if (result != 0) {
        if (buffer != nullptr) internal_free(buffer);
        return result;
    }
    *out = buffer;
    return 0;
}

int art_frm_write(const char* path, const Art* art) {
    // Checked before the file is opened, because opening with "wb" would already have emptied an
    // existing one.
    if (art == nullptr || !frames_fit(art)) return -1;
    XFile* file = db_fopen(path, "wb");
    if (file == nullptr) return -1;
    ArtHeader header;
    art_frm_get_header(art, &header);
    const unsigned char* data = bytes_of(art) + kArtHeaderSize;
    int result = art_frm_write_header(art, file);
    // The frames_fit check has shown that the stored rotations follow one another without gaps, so
    // writing them in turn puts each at the offset its header gives.
    for (int r = 0; r < kArtRotations && result == 0; ++r) {
        if (shares_rotation_0(header, r)) continue;
        result = art_frm_write_frames(reinterpret_cast<const ArtFrame*>(data + header.offsets[r]),
                                      file, header.frame_count);
    }
    // A failed close also counts as a failed write, even when everything before it went well.
    if (db_fclose(file) != 0) result = -1;
    return result;
}
