/*
 * Keeps a growable table of open sound files and serves reads, seeks and size queries on it
 * through a layer's own set of file calls. A file the query calls compressed gets a decoder at
 * opening, and its position and length then count decoded bytes, not bytes of the file. Going back
 * in such a file means rewinding it and decoding again, so reads and seeks both keep the slot's
 * position up to date. The hooks at the end hand one static layer to the shared functions, and
 * audioInit must run before the sound library can use them.
 */
#include "int/audio.h"

#include <cstring>

#include "int/audiodecoder.h"
#include "int/memdbg.h"
#include "plib/db.h"
#include "plib/debug.h"

// One table entry. For a compressed file length and position are in decoded bytes, and decoder is
// null after a rewind that failed; for the others decoder stays null.
struct AudioFile {
    int flags;
    void* file;
    AudioDecoder* decoder;
    long length;
    int rate;
    int channels;
    long position;
};

namespace {

enum {
    kSlotInUse = 0x01,
    kSlotCompressed = 0x02,
};

// The run-time's file mode for the sound library's open flags.
void mode_of(int flags, char mode[4]) {
    // Write wins over update when both bits are set, and text over binary. The longest result,
    // such as "w+b" for 0x202, fills the four chars with its terminator.
    int n = 0;
    if ((flags & 0x01) != 0) {
        mode[n++] = 'w';
    } else if ((flags & 0x02) != 0) {
        mode[n++] = 'w';
        mode[n++] = '+';
    } else {
        mode[n++] = 'r';
    }
    if ((flags & 0x100) != 0) {
        mode[n++] = 't';
    } else if ((flags & 0x200) != 0) {
        mode[n++] = 'b';
    }
    mode[n] = 0;
}

// Turns a handle into its slot, or null for a handle out of range or a closed one. The pointer
// holds only until the next open, which may move the table.
AudioFile* slot_of(AudioLayer* layer, int handle) {
    if (handle < 1 || handle > layer->slot_count) return nullptr;
    AudioFile* slot = &layer->slots[handle - 1];
    return (slot->flags & kSlotInUse) != 0 ? slot : nullptr;
}

AudioDecoder* open_decoder(AudioLayer* layer, AudioFile* slot) {
    int samples = 0;
    // The decoder reads its header at once, so the file must stand at its start here.
    AudioDecoder* d = audioDecoderOpen(layer->calls->decoder_read, slot->file, &slot->channels,
                                       &slot->rate, &samples);
    // The count covers all channels, 2 bytes a sample: 1000 samples give a length of 2000.
    if (d != nullptr) slot->length = long(samples) * 2;
    return d;
}

// Decodes and drops up to bytes in pieces; stops at the end of the data.
void skip_decoded(AudioFile* slot, long bytes, int piece) {
    // Holds 4096 bytes, so piece must not be larger than that.
    int16_t scratch[2048];
    while (bytes > 0) {
        unsigned int want = unsigned(bytes < piece ? bytes : piece);
        int got = audioDecoderRead(slot->decoder, scratch, want);
        if (got <= 0) return;
        slot->position += got;
        bytes -= got;
        // A short answer means the data ended or a block failed. An odd count also ends here:
        // asked for 5 bytes, the decoder gives 4.
        if (unsigned(got) < want) return;
    }
}

}  // namespace

void audio_layer_init(AudioLayer* layer, AudioQueryCompressedFunc is_compressed) {
    // Runs on a layer that was never used too, so slots must be null and slot_count 0 from the
    // start.
    audio_layer_exit(layer);
    layer->query = is_compressed;
}

void audio_layer_exit(AudioLayer* layer) {
    // Handles run from 1 to slot_count; closing leaves the table's size alone, so the loop bound
    // holds.
    for (int handle = 1; handle <= layer->slot_count; ++handle) {
        if (slot_of(layer, handle) != nullptr) audio_layer_close(layer, handle);
    }
    if (layer->slots != nullptr) checkedFree(layer->slots, layer->source, __LINE__);
    layer->slots = nullptr;
    layer->slot_count = 0;
}

int audio_layer_open(AudioLayer* layer, const char* name, int flags) {
    // The query sees the name alone, before the file is opened.
    bool compressed = layer->query != nullptr && layer->query(name) != 0;
    char mode[4];
    mode_of(flags, mode);
    void* file = layer->calls->open(name, mode);
    if (file == nullptr) return -1;
    // The first free slot is taken again before the table grows, so a closed handle's number can
    // come back for another file.
    int index = 0;
    while (index < layer->slot_count && (layer->slots[index].flags & kSlotInUse) != 0) ++index;
    if (index == layer->slot_count) {
        // Grows by one slot and may move the table, so no slot pointer may be kept across this
        // call.
        layer->slots = static_cast<AudioFile*>(checkedRealloc(
            layer->slots, sizeof(AudioFile) * size_t(layer->slot_count + 1), layer->source,
            __LINE__));
        ++layer->slot_count;
    }
    AudioFile* slot = &layer->slots[index];
    // A slot added by the realloc holds arbitrary bytes until this clears it.
    std::memset(slot, 0, sizeof *slot);
    slot->flags = kSlotInUse;
    slot->file = file;
    if (compressed) {
        slot->flags |= kSlotCompressed;
        slot->decoder = open_decoder(layer, slot);
        // A file the decoder refuses would only ever read as nothing.
        if (slot->decoder == nullptr) {
            // The file is given back and the slot marked free; a table that has just grown keeps
            // the extra slot for the next open.
            layer->calls->close(file);
            slot->flags = 0;
            slot->file = nullptr;
            return -1;
        }
    } else {
        slot->length = layer->calls->length(file);
    }
    slot->position = 0;
    // Slot 0 becomes handle 1, so 0 is never a valid handle.
    return index + 1;
}

int audio_layer_close(AudioLayer* layer, int handle) {
    AudioFile* slot = slot_of(layer, handle);
    if (slot == nullptr) return -1;
    layer->calls->close(slot->file);
    if (slot->decoder != nullptr) audioDecoderClose(slot->decoder);
    // Clears the in-use bit, which makes slot_of refuse this handle from now on.
    std::memset(slot, 0, sizeof *slot);
    return 0;
}

int audio_layer_read(AudioLayer* layer, int handle, void* buffer, unsigned int size) {
    AudioFile* slot = slot_of(layer, handle);
    if (slot == nullptr || buffer == nullptr) return 0;
    int got;
    if ((slot->flags & kSlotCompressed) != 0) {
        // The state a failed rewind leaves behind: reads give 0 until a later seek manages to open
        // the decoder again.
        if (slot->decoder == nullptr) return 0;
        got = audioDecoderRead(slot->decoder, static_cast<int16_t*>(buffer), size);
    } else {
        got = int(layer->calls->read(buffer, size, slot->file));
    }
    slot->position += got;
    return got;
}

// Plain files pass straight to the file layer; compressed ones can only be decoded forward, so the
// target is first turned into an absolute decoded offset.
long audio_layer_seek(AudioLayer* layer, int handle, long offset, int origin) {
    AudioFile* slot = slot_of(layer, handle);
    if (slot == nullptr) return -1;
    if ((slot->flags & kSlotCompressed) == 0) {
        int result = layer->calls->seek(slot->file, offset, origin);
        // The position is asked back from the file, since offset alone does not give it for
        // origins 1 and 2.
        if (result == 0) slot->position = layer->calls->tell(slot->file);
        return result;
    }
    long target;
    switch (origin) {
        case 0:
            target = offset;
            break;
        case 1:
            target = slot->position + offset;
            break;
        case 2:
            // Offsets from the end are normally negative: length 2000 and offset -500 give 1500.
            target = slot->length + offset;
            break;
        default:
            return -1;
    }
    if (target < 0) return -1;
    // With position 2000 and target 6000, 4000 bytes are decoded and dropped in pieces of 1024.
    if (slot->decoder != nullptr && target > slot->position) {
        skip_decoded(slot, target - slot->position, 1024);
        return slot->position;
    }
    // Backwards: decode again from the start of the file.
    if (slot->decoder != nullptr) audioDecoderClose(slot->decoder);
    // Cleared before the steps that can fail, so that an early return leaves no pointer to a
    // closed decoder.
    slot->decoder = nullptr;
    slot->position = 0;
    // The new decoder has to find the header again, so the file goes back to 0 before
    // open_decoder.
    if (layer->calls->seek(slot->file, 0, 0) != 0) return -1;
    slot->decoder = open_decoder(layer, slot);
    if (slot->decoder == nullptr) return -1;
    // From position 6000 to target 4000, this decodes the first 4000 bytes again.
    skip_decoded(slot, target, 4096);
    return slot->position;
}

long audio_layer_tell(AudioLayer* layer, int handle) {
    AudioFile* slot = slot_of(layer, handle);
    return slot != nullptr ? slot->position : -1;
}

long audio_layer_size(AudioLayer* layer, int handle) {
    AudioFile* slot = slot_of(layer, handle);
    return slot != nullptr ? slot->length : -1;
}

// ---- The layer over the game's file layer ----

namespace {

void* open_file(const char* name, const char* mode) {
    XFile* file = db_fopen(name, mode);
    if (file == nullptr) debug_printf("AudioOpen: Couldn't open %s for read\n", name);
    return file;
}

int close_file(void* file) { return db_fclose(static_cast<XFile*>(file)); }

size_t read_file(void* buffer, size_t size, void* file) {
    return db_fread(buffer, 1, size, static_cast<XFile*>(file));
}

int seek_file(void* file, long offset, int origin) {
    return db_fseek(static_cast<XFile*>(file), offset, origin);
}

long tell_file(void* file) { return db_ftell(static_cast<XFile*>(file)); }
long length_of_file(void* file) { return db_file_length(static_cast<XFile*>(file)); }

// The decoder's callback takes the file first and answers an int, unlike read_file.
int decoder_read(void* file, void* buffer, unsigned int size) {
    return int(db_fread(buffer, 1, size, static_cast<XFile*>(file)));
}

// The entries must stand in the order of the members of AudioFileCalls.
const AudioFileCalls kCalls = {open_file,      close_file,     read_file, seek_file,
                               tell_file,      length_of_file, decoder_read};

// The null table and zero count make the first audio_layer_init valid.
AudioLayer g_layer = {&kCalls, "..\\int\\AUDIO", nullptr, nullptr, 0};

}  // namespace

int audioInit(AudioQueryCompressedFunc is_compressed) {
    // The table is emptied before the hooks are handed over, so handles from before this call no
    // longer work.
    audio_layer_init(&g_layer, is_compressed);
    soundSetDefaultFileIO(AudioOpen, AudioClose, AudioRead, AudioWrite, AudioSeek, AudioTell,
                          AudioFileSize);
    return 0;
}

void audioExit() { audio_layer_exit(&g_layer); }

int AudioOpen(const char* name, int flags) { return audio_layer_open(&g_layer, name, flags); }
int AudioClose(int handle) { return audio_layer_close(&g_layer, handle); }

int AudioRead(int handle, void* buffer, unsigned int size) {
    return audio_layer_read(&g_layer, handle, buffer, size);
}

int AudioWrite(int, const void*, unsigned int) {
    debug_printf("AudioWrite shouldn't be ever called\n");
    return 0;
}

long AudioSeek(int handle, long offset, int origin) {
    return audio_layer_seek(&g_layer, handle, offset, origin);
}

long AudioTell(int handle) { return audio_layer_tell(&g_layer, handle); }
long AudioFileSize(int handle) { return audio_layer_size(&g_layer, handle); }
