/*
 * Binds the shared audio layer to the platform's plain files. The small adapters cast the untyped
 * file pointer back to PlatFile and fill a table of calls; the hooks pass a static layer of their
 * own to the audio_layer functions, which do the slot handling and decoding.
 */
#include "int/audiof.h"

#include "platform/plat_file.h"
#include "plib/debug.h"

namespace {

void* open_file(const char* name, const char* mode) { return plat_fopen(name, mode); }
int close_file(void* file) { return plat_fclose(static_cast<PlatFile*>(file)); }

size_t read_file(void* buffer, size_t size, void* file) {
    return plat_fread(buffer, 1, size, static_cast<PlatFile*>(file));
}

int seek_file(void* file, long offset, int origin) {
    return plat_fseek(static_cast<PlatFile*>(file), offset, origin);
}

long tell_file(void* file) { return plat_ftell(static_cast<PlatFile*>(file)); }
long length_of_file(void* file) { return plat_filelength(static_cast<PlatFile*>(file)); }

// The decoder takes 0 or less as the end of the data.
int decoder_read(void* file, void* buffer, unsigned int size) {
    return int(plat_fread(buffer, 1, size, static_cast<PlatFile*>(file)));
}

// Positional: the order must follow the members of AudioFileCalls.
const AudioFileCalls kCalls = {open_file,      close_file,     read_file, seek_file,
                               tell_file,      length_of_file, decoder_read};

// Separate from the layer in audio.cpp, so handle 1 here and handle 1 there are different files
// and must not be mixed.
AudioLayer g_layer = {&kCalls, "..\\int\\AUDIOF", nullptr, nullptr, 0};

}  // namespace

int audiofInit(AudioQueryCompressedFunc is_compressed) {
    // Closes what an earlier init left open before the new hooks are set.
    audio_layer_init(&g_layer, is_compressed);
    soundSetDefaultFileIO(AudiofOpen, AudiofClose, AudiofRead, AudiofWrite, AudiofSeek,
                          AudiofTell, AudiofFileSize);
    return 0;
}

void audiofExit() { audio_layer_exit(&g_layer); }

int AudiofOpen(const char* name, int flags) { return audio_layer_open(&g_layer, name, flags); }
int AudiofClose(int handle) { return audio_layer_close(&g_layer, handle); }

int AudiofRead(int handle, void* buffer, unsigned int size) {
    return audio_layer_read(&g_layer, handle, buffer, size);
}

int AudiofWrite(int, const void*, unsigned int) {
    debug_printf("AudiofWrite shouldn't be ever called\n");
    return 0;
}

long AudiofSeek(int handle, long offset, int origin) {
    return audio_layer_seek(&g_layer, handle, offset, origin);
}

long AudiofTell(int handle) { return audio_layer_tell(&g_layer, handle); }
long AudiofFileSize(int handle) { return audio_layer_size(&g_layer, handle); }
