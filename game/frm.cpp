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
    if (frame.size != int64_t(frame.width) * frame.height) return false;
    return at + kArtFrameHeaderSize + frame.size <= room;
}

bool shares_rotation_0(const ArtHeader& header, int rotation) {
    return rotation > 0 && header.offsets[rotation] == header.offsets[0];
}

int read_u16(XFile* file, uint16_t* value) { return db_read_u16_be(file, value); }

int read_i16(XFile* file, int16_t* value) {
    uint16_t raw;
    if (db_read_u16_be(file, &raw) != 0) return -1;
    *value = int16_t(raw);
    return 0;
}

// Reads count frames into room bytes from first; *used is where they end.
int read_frames(unsigned char* first, XFile* file, int count, int64_t room, int64_t* used) {
    int64_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + kArtFrameHeaderSize > room) return -1;
        ArtFrameHeader frame;
        if (read_u16(file, &frame.width) != 0 || read_u16(file, &frame.height) != 0 ||
            db_read_i32_be(file, &frame.size) != 0 || read_i16(file, &frame.x) != 0 ||
            read_i16(file, &frame.y) != 0) {
            return -1;
        }
        if (!frame_fits(frame, at, room)) return -1;
        unsigned char* out = first + at;
        art_frm_set_frame(reinterpret_cast<ArtFrame*>(out), &frame);
        size_t size = size_t(frame.size);
        if (size > 0 && db_fread(out + kArtFrameHeaderSize, 1, size, file) != size) return -1;
        at += kArtFrameHeaderSize + frame.size;
    }
    *used = at;
    return 0;
}

// The frames of every rotation that has its own, in file order, must follow
// one another from the start of the frame data and end within its size.
bool frames_fit(const Art* art) {
    ArtHeader header;
    art_frm_get_header(art, &header);
    if (header.data_size < 0) return false;
    const unsigned char* data = bytes_of(art) + kArtHeaderSize;
    int64_t done = 0;
    for (int r = 0; r < kArtRotations; ++r) {
        if (shares_rotation_0(header, r)) continue;
        if (header.offsets[r] != done) return false;
        for (int f = 0; f < header.frame_count; ++f) {
            if (done + kArtFrameHeaderSize > header.data_size) return false;
            ArtFrameHeader frame;
            art_frm_get_frame(reinterpret_cast<const ArtFrame*>(data + done), &frame);
            if (!frame_fits(frame, done, header.data_size)) return false;
            done += kArtFrameHeaderSize + frame.size;
        }
    }
    return true;
}

int read_file(XFile* file, Art* art, int length) {
    if (art == nullptr || length < kArtHeaderSize) return kArtFrmBadHeader;
    if (art_frm_read_header(art, file) != 0) return kArtFrmBadHeader;
    ArtHeader header;
    art_frm_get_header(art, &header);
    if (header.data_size < 0) return kArtFrmBadHeader;

    int64_t room = int64_t(length) - kArtHeaderSize;
    if (header.data_size < room) room = header.data_size;
    unsigned char* data = bytes_of(art) + kArtHeaderSize;
    int64_t done = 0;
    for (int r = 0; r < kArtRotations; ++r) {
        if (shares_rotation_0(header, r)) continue;
        // The file is read in order: frames anywhere else would leave gaps
        // or land on frames already read.
        if (header.offsets[r] != done) return kArtFrmBadFrame;
        int64_t used;
        if (read_frames(data + done, file, header.frame_count, room - done, &used) != 0) {
            return kArtFrmBadFrame;
        }
        done += used;
    }
    return 0;
}

}  // namespace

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

int art_frm_read_header(Art* art, XFile* file) {
    if (art == nullptr || file == nullptr) return -1;
    ArtHeader header;
    if (db_read_i32_be(file, &header.version) != 0 || read_u16(file, &header.fps) != 0 ||
        read_u16(file, &header.action_frame) != 0 || read_u16(file, &header.frame_count) != 0) {
        return -1;
    }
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

int art_frm_read_frames(ArtFrame* first, XFile* file, int count, int room) {
    if (first == nullptr || file == nullptr) return -1;
    int64_t used;
    return read_frames(bytes_of(first), file, count, room, &used);
}

int art_frm_write_frames(const ArtFrame* first, XFile* file, int count) {
    if (first == nullptr || file == nullptr) return -1;
    const unsigned char* at = bytes_of(first);
    for (int i = 0; i < count; ++i) {
        ArtFrameHeader frame;
        art_frm_get_frame(reinterpret_cast<const ArtFrame*>(at), &frame);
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
    int length;
    if (db_get_file_size(path, &length) != 0) return kArtFrmCannotOpen;
    // An empty or cut file still gets a buffer, so that the read reports what
    // is wrong with it.
    auto* buffer = static_cast<Art*>(internal_malloc(length > 0 ? uint32_t(length) : 1));
    if (buffer == nullptr) return kArtFrmOutOfMemory;
    int result = art_frm_read(path, buffer, length);
    if (result != 0) {
        internal_free(buffer);
        return result;
    }
    *out = buffer;
    return 0;
}

int art_frm_write(const char* path, const Art* art) {
    if (art == nullptr || !frames_fit(art)) return -1;
    XFile* file = db_fopen(path, "wb");
    if (file == nullptr) return -1;
    ArtHeader header;
    art_frm_get_header(art, &header);
    const unsigned char* data = bytes_of(art) + kArtHeaderSize;
    int result = art_frm_write_header(art, file);
    for (int r = 0; r < kArtRotations && result == 0; ++r) {
        if (shares_rotation_0(header, r)) continue;
        result = art_frm_write_frames(reinterpret_cast<const ArtFrame*>(data + header.offsets[r]),
                                      file, header.frame_count);
    }
    if (db_fclose(file) != 0) result = -1;
    return result;
}
