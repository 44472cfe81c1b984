/*
 * Mixes PCM buffers in software, in step with a millisecond clock, and passes the result to an SDL
 * audio device, to a capture for tests, or nowhere. Secondary buffers hold samples and a play
 * position; the primary holds none and only sets the format of the mix. Calls that depend on what
 * plays first run advance(), which turns elapsed time into frames and has mix() move the playing
 * buffers. SDL's thread drains the queued bytes through host_callback, so shared state sits behind
 * g_lock, and host_sync, which opens and closes the device, must run after that lock is released.
 */
#include "platform/dsound.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "platform/plat_internal.h"
#include "platform/plat_test.h"

namespace {

struct BufferImpl;

// The device behind a DirectSound pointer. It outlives the caller's last Release while buffers
// remain, because each live buffer holds one reference on it.
struct DeviceImpl : DirectSound {
    ULONG refs = 1;  // the caller's, plus one for each live buffer
    HWND window = nullptr;
    // Stays 0 until SetCooperativeLevel succeeds; CreateSoundBuffer refuses to work before that,
    // and SetFormat needs at least DSSCL_PRIORITY.
    DWORD level = 0;
    DWORD caps = 0;
    // Not counted as a reference: the primary's own last Release sets this back to null.
    BufferImpl* primary = nullptr;
};

// One sound buffer. The primary flag, the capability flags and the size of data are set at
// creation and stay fixed, so pointers handed out by Lock last as long as the buffer.
struct BufferImpl : DirectSoundBuffer {
    ULONG refs = 1;
    DeviceImpl* owner = nullptr;
    bool primary = false;
    DWORD flags = 0;
    WAVEFORMATEX format = {};
    std::vector<uint8_t> data;
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;  // 0: the format's own rate
    bool playing = false;
    // Survives Stop and the end of the sound, so it means something only together with playing.
    bool looping = false;
    // Set by plat_dsound_lose_buffers. A lost buffer is not mixed and refuses Lock and Play until
    // Restore clears this.
    bool lost = false;
    // Makes the next Restore of a lost buffer fail once, then clears itself.
    bool restore_fails = false;
    // Play position in frames, 32 fraction bits below (rate conversion).
    uint64_t position = 0;
};

// One lock guards everything below. Nothing is called out while it is held.
std::mutex g_lock;
// Called by Play without the lock when a stopped secondary buffer starts; null when nobody
// watches.
PlatTestSoundPlayFunc g_play_watcher = nullptr;

std::vector<BufferImpl*> g_buffers;  // live buffers, oldest first
int g_devices = 0;

// The format of the mix (what the primary buffer is set to).
int g_mix_rate = 22050;
// Together with the rate and the channels this is shared by all device objects, so a SetFormat
// through one device changes the mix for the others.
int g_mix_bits = 16;
int g_mix_channels = 2;

// The device clock: milliseconds since the first device object, read from the
// platform clock (on the game's thread, as the program's own reads of it are:
// a busy wait on a buffer's position moves the recording's clock as one on
// the clock does). Frames are mixed up to it, counted from the last format
// change.
bool g_clock_started = false;
// The previous clock reading. Kept as a DWORD so that the unsigned difference to the next reading
// stays right when the clock wraps.
DWORD g_last_clock = 0;
uint64_t g_device_ms = 0;
// The value of g_device_ms at the last format change; g_frames_mixed counts from this moment.
uint64_t g_base_ms = 0;
uint64_t g_frames_mixed = 0;

bool g_capturing = false;
// Raw bytes in the format the mix had when they were made; a format change during a capture does
// not convert what is already here.
std::vector<uint8_t> g_captured;

// The host's audio device: what the mix goes to in a real run.
SDL_AudioDeviceID g_host = 0;
// Used by host_sync alone, and so outside the lock. It pairs each successful SDL_InitSubSystem
// with one SDL_QuitSubSystem.
bool g_host_subsystem = false;
// The format the host device was opened with; host_sync compares it with the mix to decide whether
// to reopen.
int g_host_rate = 0;
int g_host_bits = 0;
int g_host_channels = 0;
bool g_no_host_logged = false;
std::deque<uint8_t> g_host_queue;  // mixed bytes the host has not taken yet

// Sizes the stack arrays in mix(), which must hold this many frames at the widest format, two
// channels of 16 bits.
enum { kMixChunkFrames = 1024 };

// The downcasts hold because DirectSoundCreate and CreateSoundBuffer make only the Impl types.
DeviceImpl* impl(DirectSound* p) { return static_cast<DeviceImpl*>(p); }
BufferImpl* impl(DirectSoundBuffer* p) { return static_cast<BufferImpl*>(p); }

// Whole frames only: 10 bytes with a block of 4 give 2 frames and the last 2 bytes are never
// played. The primary has no data and gives 0.
DWORD buffer_frames(const BufferImpl* b) {
    return b->format.nBlockAlign == 0 ? 0 : DWORD(b->data.size() / b->format.nBlockAlign);
}

DWORD buffer_rate(const BufferImpl* b) {
    return b->frequency != 0 ? b->frequency : b->format.nSamplesPerSec;
}

// Position step per mixed frame, with 32 fraction bits.
uint64_t buffer_step(const BufferImpl* b) {
    // The step depends on the current mix rate, so it is worked out afresh for each stretch of
    // mixing. An 11025 Hz buffer in a 22050 Hz mix steps 0x80000000, half a frame.
    return (uint64_t(buffer_rate(b)) << 32) / uint64_t(g_mix_rate);
}

// 8-bit PCM is unsigned with its middle at 0x80, while 16-bit PCM is signed around zero.
uint8_t silence_byte(int bits) { return bits == 8 ? 0x80 : 0x00; }

// Gains with 16 fraction bits: 10^(attenuation / 2000), silent at -10000.
int32_t gain_q16(LONG attenuation) {
    // The formula would still give a faint gain at the minimum, so full silence is a case of its
    // own.
    if (attenuation <= DSBVOLUME_MIN) return 0;
    if (attenuation >= 0) return 65536;
    // For example -600 gives 10^-0.3, about 0.501, which is 32846 of 65536.
    return int32_t(std::lround(65536.0 * std::pow(10.0, double(attenuation) / 2000.0)));
}

// Pan only ever lowers one side: a positive pan attenuates the left, a negative one the right, and
// the other keeps the volume's gain. The product of two 16-bit-fraction gains needs 64 bits before
// the shift.
void buffer_gains(const BufferImpl* b, int32_t* left, int32_t* right) {
    int64_t g = gain_q16(b->volume);
    int64_t l = b->pan > 0 ? gain_q16(-b->pan) : 65536;
    int64_t r = b->pan < 0 ? gain_q16(b->pan) : 65536;
    *left = int32_t(g * l >> 16);
    *right = int32_t(g * r >> 16);
}

// Brings both sample sizes to the signed 16-bit range: an 8-bit 128 becomes 0 and 255 becomes
// 32512. 16-bit samples are read byte by byte as little-endian. The caller keeps frame below
// buffer_frames().
int32_t read_sample(const BufferImpl* b, DWORD frame, int channel) {
    const uint8_t* p = b->data.data() + size_t(frame) * b->format.nBlockAlign;
    if (b->format.wBitsPerSample == 8) return (int32_t(p[channel]) - 128) << 8;
    return int16_t(uint16_t(p[channel * 2] | p[channel * 2 + 1] << 8));
}

// Moves a buffer on by frames without mixing it; stops it at its end.
void skip_buffer(BufferImpl* b, uint64_t frames) {
    uint64_t length = uint64_t(buffer_frames(b)) << 32;
    if (length == 0) return;
    // The number of frames is unbounded here, and its product with the step can exceed 64 bits,
    // hence the 128-bit sum.
    unsigned __int128 end = (unsigned __int128)b->position + (unsigned __int128)frames * buffer_step(b);
    // The remainder covers several laps at once: a looping buffer of 1000 frames at frame 900,
    // moved by 2300 at equal rates, lands on 3200 % 1000 = 200.
    if (b->looping) {
        b->position = uint64_t(end % length);
    } else if (end >= length) {
        // A sound that has run out rewinds, as in mix_buffer, so the next Play starts it from the
        // beginning.
        b->playing = false;
        b->position = 0;
    } else {
        b->position = uint64_t(end);
    }
}

// Adds frames of the buffer into the sums (mix channels per frame), moving it
// on; linear interpolation between neighbouring frames converts its rate.
void mix_buffer(BufferImpl* b, int32_t* sums, int frames) {
    DWORD count = buffer_frames(b);
    uint64_t length = uint64_t(count) << 32;
    if (length == 0) return;
    uint64_t step = buffer_step(b);
    int32_t left = 0, right = 0;
    buffer_gains(b, &left, &right);
    int channels = b->format.nChannels;
    for (int i = 0; i < frames; ++i) {
        DWORD frame = DWORD(b->position >> 32);
        uint32_t fraction = uint32_t(b->position);
        // The neighbour of the last frame is the first frame in a loop, which avoids a click at
        // the seam, and otherwise the last frame itself, so nothing is read past the end.
        DWORD next = frame + 1 < count ? frame + 1 : (b->looping ? 0 : frame);
        int32_t s[2];
        for (int c = 0; c < channels; ++c) {
            int32_t a = read_sample(b, frame, c);
            s[c] = a;
            if (fraction != 0) {
                int32_t z = read_sample(b, next, c);
                // The difference is widened to 64 bits for the product with the 32-bit fraction.
                // From 100 to 200 at fraction 0x80000000 gives 150.
                s[c] = a + int32_t((int64_t(z - a) * fraction) >> 32);
            }
        }
        int32_t l = s[0];
        // A mono buffer feeds both sides, so pan works on it as well.
        int32_t r = channels == 2 ? s[1] : s[0];
        int64_t out_l = int64_t(l) * left >> 16;
        int64_t out_r = int64_t(r) * right >> 16;
        if (g_mix_channels == 2) {
            // Sums are left unclamped here; mix() clamps once after all buffers are added, so a
            // loud passage in one can still be offset by another.
            sums[i * 2] += int32_t(out_l);
            sums[i * 2 + 1] += int32_t(out_r);
        } else {
            // The average keeps an unpanned sound at its own level in a mono mix instead of
            // doubling it.
            sums[i] += int32_t((out_l + out_r) / 2);
        }
        b->position += step;
        if (b->position >= length) {
            if (b->looping) {
                // Taking off the length, rather than going to zero, keeps the fraction past the
                // end, so the loop does not drift in pitch or time.
                b->position -= length;
            } else {
                b->playing = false;
                b->position = 0;
                // The rest of the chunk gets nothing from this buffer; its sums were zeroed
                // beforehand.
                return;
            }
        }
    }
}

// The primary may be marked as playing but has no samples, so it is excluded here.
bool is_source(const BufferImpl* b) { return !b->primary && b->playing && !b->lost; }

// Mixes frames into the capture and the host's queue (when either wants
// them); otherwise only moves the buffers on.
void mix(uint64_t frames) {
    // Even without a listener positions and endings must follow the clock, because the program
    // reads them through GetStatus and GetCurrentPosition.
    bool wanted = g_capturing || g_host != 0;
    if (!wanted) {
        for (BufferImpl* b : g_buffers) {
            if (is_source(b)) skip_buffer(b, frames);
        }
        return;
    }
    int32_t sums[kMixChunkFrames * 2];
    uint8_t bytes[kMixChunkFrames * 4];
    int frame_bytes = g_mix_channels * g_mix_bits / 8;
    while (frames > 0) {
        int n = int(std::min<uint64_t>(frames, kMixChunkFrames));
        frames -= uint64_t(n);
        std::fill(sums, sums + n * g_mix_channels, 0);
        for (BufferImpl* b : g_buffers) {
            // Asked again for each chunk, so a buffer that ended in one chunk is left out of the
            // next.
            if (is_source(b)) mix_buffer(b, sums, n);
        }
        for (int i = 0; i < n * g_mix_channels; ++i) {
            int32_t v = std::clamp(sums[i], -32768, 32767);
            if (g_mix_bits == 8) {
                // The top eight bits, moved to unsigned: -32768 becomes 0, 0 becomes 128 and 32767
                // becomes 255.
                bytes[i] = uint8_t((v >> 8) + 128);
            } else {
                bytes[i * 2] = uint8_t(v);
                bytes[i * 2 + 1] = uint8_t(uint16_t(v) >> 8);
            }
        }
        size_t count = size_t(n) * size_t(frame_bytes);
        if (g_capturing) g_captured.insert(g_captured.end(), bytes, bytes + count);
        if (g_host != 0) {
            g_host_queue.insert(g_host_queue.end(), bytes, bytes + count);
            // Never more than half a second behind the host.
            size_t limit = size_t(g_mix_rate / 2) * size_t(frame_bytes);
            // At 22050 Hz, 16-bit stereo the limit is 11025 * 4 = 44100 bytes. The oldest bytes go
            // first, so after a long gap between calls the host continues near the present.
            if (g_host_queue.size() > limit) {
                g_host_queue.erase(g_host_queue.begin(),
                                   g_host_queue.begin() + long(g_host_queue.size() - limit));
            }
        }
    }
}

// Brings the mix up to the device clock. Every call that reads or changes
// what plays comes here first, so positions follow the clock exactly.
void advance_to(DWORD now) {
    // The first reading only sets the starting point; no time has passed yet.
    if (!g_clock_started) {
        g_clock_started = true;
        g_last_clock = now;
    }
    // Unsigned subtraction carries over a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms. A difference of
    // half the range or more is taken as a step back and counts as nothing, and later time runs on
    // from the new reading.
    DWORD passed = now - g_last_clock;
    g_last_clock = now;
    if (int32_t(passed) < 0) passed = 0;  // a test set the clock back
    g_device_ms += passed;
    // Computed from the total time, not added up per call, so the rounding never accumulates. At
    // 22050 Hz a millisecond is 22.05 frames: after 1 ms the target is 22, after 20 ms it is
    // exactly 441.
    uint64_t target = (g_device_ms - g_base_ms) * uint64_t(g_mix_rate) / 1000u;
    if (target > g_frames_mixed) {
        mix(target - g_frames_mixed);
        g_frames_mixed = target;
    }
}

// For the program's thread only, with g_lock held: the read itself may move a recording's clock.
// The host's thread uses plat_clock_ticks instead.
void advance() { advance_to(plat_clock_read()); }

// Runs on SDL's audio thread. It must fill the whole stream, so what the queue cannot supply
// becomes silence.
void host_callback(void*, Uint8* stream, int length) {
    std::lock_guard<std::mutex> held(g_lock);
    // On the wall's clock the mix keeps up with the host by itself. The
    // frozen and the recording's clock belong to the program's thread: a read
    // from here would move them, and the host's timing would decide what the
    // program reads of the buffers. Then the host takes only what the
    // program's own calls have mixed.
    if (!plat_clock_frozen() && !plat_clock_recording()) advance_to(plat_clock_ticks());
    size_t take = std::min(size_t(length), g_host_queue.size());
    std::copy(g_host_queue.begin(), g_host_queue.begin() + long(take), stream);
    g_host_queue.erase(g_host_queue.begin(), g_host_queue.begin() + long(take));
    std::memset(stream + take, g_host_bits == 8 ? 0x80 : 0, size_t(length) - take);
}

// Reports only the first failure, since host_sync tries again at later format changes and device
// creations.
void note_no_host(const char* why) {
    if (g_no_host_logged) return;
    g_no_host_logged = true;
    std::fprintf(stderr, "dunmarl2: no sound device (%s): sound plays into silence\n", why);
}

// The program may end with the device open (exit from anywhere): the host's
// thread must stop before the tables it reads are destroyed.
void host_close_at_exit() {
    SDL_AudioDeviceID device;
    {
        std::lock_guard<std::mutex> held(g_lock);
        device = g_host;
        // With g_host at zero a mix running later no longer queues bytes for a device that is
        // going away.
        g_host = 0;
    }
    // Closed after the lock is dropped, for the reason given at host_sync.
    if (device != 0) SDL_CloseAudioDevice(device);
}

// Opens, reopens or closes the host's device to match the mix. Called without
// the lock: closing waits for the host's callback, which takes it.
void host_sync() {
    int rate, bits, channels;
    bool want;
    SDL_AudioDeviceID old = 0;
    {
        std::lock_guard<std::mutex> held(g_lock);
        want = g_devices > 0;
        rate = g_mix_rate;
        bits = g_mix_bits;
        channels = g_mix_channels;
        bool same = g_host != 0 && g_host_rate == rate && g_host_bits == bits &&
                    g_host_channels == channels;
        // Nothing to do when the open device already fits; reopening would drop queued sound and
        // cause a gap.
        if (want && same) return;
        old = g_host;
        g_host = 0;
        // Queued bytes are in the old format and would play as noise or at the wrong speed on the
        // new device.
        g_host_queue.clear();
    }
    if (old != 0) SDL_CloseAudioDevice(old);
    if (!want) {
        if (g_host_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_host_subsystem = false;
        return;
    }
    if (!g_host_subsystem) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            note_no_host(SDL_GetError());
            // g_host stays 0 after a failure, so the mix goes on by moving positions alone and the
            // program sees normal behaviour.
            return;
        }
        g_host_subsystem = true;
    }
    SDL_AudioSpec asked = {};
    asked.freq = rate;
    asked.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    asked.channels = Uint8(channels);
    // 512 frames per callback are about 23 ms at 22050 Hz.
    asked.samples = 512;
    asked.callback = host_callback;
    SDL_AudioSpec got = {};
    // With no changes allowed, the final 0, SDL converts to the hardware's format itself and the
    // callback keeps the asked one; that is why the asked values are stored below and got is not
    // read.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &asked, &got, 0);
    if (device == 0) {
        note_no_host(SDL_GetError());
        return;
    }
    {
        std::lock_guard<std::mutex> held(g_lock);
        g_host = device;
        g_host_rate = rate;
        g_host_bits = bits;
        g_host_channels = channels;
    }
    static bool close_registered = false;
    if (!close_registered) {
        // Exit handlers run in reverse order with the destructors of static objects. Registering
        // at run time, after the queue and the buffer list were constructed, makes this run before
        // they are destroyed.
        std::atexit(host_close_at_exit);
        close_registered = true;
    }
    // SDL opens a device paused, so the callback starts only here, after the format it depends on
    // has been stored.
    SDL_PauseAudioDevice(device, 0);
}

// Asks the test control whether this operation should fail now, and with which result. It is
// called before g_lock is taken.
bool take_failure(const char* kind, const char* operation, HRESULT* result) {
    return plat_switch_take_sound_failure(kind, operation, result);
}

const char* kind_of(const BufferImpl* b) { return b->primary ? "primary" : "secondary"; }

// The mixer relies on these limits: at most two channels, samples of one or two bytes, and a block
// size that matches them, 4 for 16-bit stereo, so it is never a zero divisor. nAvgBytesPerSec is
// not checked.
bool format_ok(const WAVEFORMATEX* f) {
    return f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
           (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
           f->nSamplesPerSec >= DSBFREQUENCY_MIN && f->nSamplesPerSec <= DSBFREQUENCY_MAX &&
           f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8;
}

WAVEFORMATEX mix_format() {
    WAVEFORMATEX f = {};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = WORD(g_mix_channels);
    f.nSamplesPerSec = DWORD(g_mix_rate);
    f.wBitsPerSample = WORD(g_mix_bits);
    f.nBlockAlign = WORD(g_mix_channels * g_mix_bits / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    return f;
}

// Whole frames in bytes; the fraction is dropped, so the cursor lies on a frame boundary.
DWORD play_cursor(const BufferImpl* b) {
    if (b->primary) return 0;
    return DWORD(b->position >> 32) * b->format.nBlockAlign;
}

// A playing buffer's write cursor runs ahead by the 10 ms being mixed.
DWORD write_cursor(const BufferImpl* b) {
    DWORD play = play_cursor(b);
    // The check for empty data also keeps a playing primary from a division by zero below.
    if (!b->playing || b->data.empty()) return play;
    // At 22050 Hz, 16-bit stereo the lead is 220 * 4 = 880 bytes, wrapped at the end of the
    // buffer.
    DWORD lead = (buffer_rate(b) / 100) * b->format.nBlockAlign;
    return DWORD((uint64_t(play) + lead) % b->data.size());
}

// Releases made by the stand-in itself.
bool drop_device_locked(DeviceImpl* d) {
    // Returns true only when the last device went. The caller must then drop g_lock and run
    // host_sync to close the host. The object may be gone after this call.
    if (--d->refs != 0) return false;
    delete d;
    --g_devices;
    if (g_devices == 0) {
        g_clock_started = false;
        g_device_ms = 0;
        g_base_ms = 0;
        g_frames_mixed = 0;
        return true;
    }
    return false;
}

}  // namespace

HRESULT DirectSoundCreate(GUID* device, DirectSound** object, void* outer) {
    plat_record("DirectSoundCreate()");
    if (object == nullptr) return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    HRESULT failure = 0;
    if (take_failure("device", "DirectSoundCreate", &failure)) return failure;
    // Only the default device exists, so naming one fails.
    if (device != nullptr) return DSERR_NODRIVER;
    {
        std::lock_guard<std::mutex> held(g_lock);
        DeviceImpl* d = new DeviceImpl;
        d->caps = plat_switch_sound_caps();
        // The first device starts with the default mix and a new clock origin, so time that passed
        // without a device is not mixed. Further devices join the mix as it stands.
        if (g_devices == 0) {
            g_mix_rate = 22050;
            g_mix_bits = 16;
            g_mix_channels = 2;
            g_clock_started = false;
            advance();
        }
        ++g_devices;
        *object = d;
    }
    // Its outcome is not passed on: without a host device the program still gets a working object.
    host_sync();
    return DS_OK;
}

HRESULT DirectSound::SetCooperativeLevel(HWND window, DWORD level) {
    plat_record("SetCooperativeLevel(%u)", level);
    HRESULT failure = 0;
    if (take_failure("device", "SetCooperativeLevel", &failure)) return failure;
    if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) {
        return DSERR_INVALIDPARAM;
    }
    std::lock_guard<std::mutex> held(g_lock);
    impl(this)->window = window;
    impl(this)->level = level;
    return DS_OK;
}

HRESULT DirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, DirectSoundBuffer** buffer,
                                       void* outer) {
    plat_record("CreateSoundBuffer(0x%x, %u)", desc != nullptr ? desc->dwFlags : 0u,
                desc != nullptr ? desc->dwBufferBytes : 0u);
    if (buffer == nullptr) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (desc == nullptr || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 20)) {
        return DSERR_INVALIDPARAM;
    }
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    HRESULT failure = 0;
    if (take_failure(primary ? "primary" : "secondary", "CreateSoundBuffer", &failure)) {
        return failure;
    }
    std::lock_guard<std::mutex> held(g_lock);
    DeviceImpl* self = impl(this);
    if (self->level == 0) return DSERR_PRIOLEVELNEEDED;
    if (primary) {
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        if (self->primary != nullptr) {
            // A device has one primary, shared by count. The device's own count is not raised,
            // because it counts live buffers and not the references to them.
            self->primary->refs++;
            *buffer = self->primary;
            return DS_OK;
        }
    } else {
        if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
        if (!format_ok(desc->lpwfxFormat)) return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) {
            return DSERR_INVALIDPARAM;
        }
    }
    BufferImpl* b = new (std::nothrow) BufferImpl;
    if (b == nullptr) return DSERR_OUTOFMEMORY;
    b->primary = primary;
    // GetCaps later reports these flags, and the CTRL bits among them decide which controls the
    // buffer accepts.
    b->flags = desc->dwFlags | DSBCAPS_LOCSOFTWARE;
    if (primary) {
        b->format = mix_format();
        self->primary = b;
    } else {
        b->format = *desc->lpwfxFormat;
        try {
            // A new buffer starts silent, so playing it before it is filled makes no noise.
            b->data.assign(desc->dwBufferBytes, silence_byte(b->format.wBitsPerSample));
        } catch (const std::bad_alloc&) {
            // The buffer is not yet in the list or counted by the device, so deleting it is all
            // there is to undo.
            delete b;
            return DSERR_OUTOFMEMORY;
        }
    }
    b->owner = self;
    self->refs++;
    g_buffers.push_back(b);
    *buffer = b;
    return DS_OK;
}

HRESULT DirectSound::GetCaps(DSCAPS* caps) {
    plat_record("GetCaps()");
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    HRESULT failure = 0;
    if (take_failure("device", "GetCaps", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    // The value taken at creation, which SetFormat also checks against, so what is reported and
    // what is accepted agree.
    caps->dwFlags = impl(this)->caps;
    caps->dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
    caps->dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
    caps->dwPrimaryBuffers = 1;
    return DS_OK;
}

ULONG DirectSound::AddRef() {
    std::lock_guard<std::mutex> held(g_lock);
    return ++impl(this)->refs;
}

ULONG DirectSound::Release() {
    plat_record("Release(DirectSound)");
    bool last;
    ULONG left;
    {
        std::lock_guard<std::mutex> held(g_lock);
        // Computed beforehand, because the next call may delete this object. The count includes
        // live buffers, so releasing the device first leaves it alive until the last of them goes.
        left = impl(this)->refs - 1;
        last = drop_device_locked(impl(this));
    }
    if (last) host_sync();
    return left;
}

HRESULT DirectSoundBuffer::GetCaps(DSBCAPS* caps) {
    plat_record("GetCaps(buffer)");
    if (caps == nullptr || caps->dwSize != sizeof(DSBCAPS)) return DSERR_INVALIDPARAM;
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "GetCaps", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    caps->dwFlags = b->flags;
    caps->dwBufferBytes = DWORD(b->data.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    plat_record("GetCurrentPosition()");
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "GetCurrentPosition", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    // Reading the clock here is what lets a loop that waits on the position make progress.
    advance();
    BufferImpl* b = impl(this);
    if (play != nullptr) *play = play_cursor(b);
    if (write != nullptr) *write = write_cursor(b);
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    plat_record("GetFormat()");
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "GetFormat", &failure)) return failure;
    if (format == nullptr && written == nullptr) return DSERR_INVALIDPARAM;
    // A null format with a non-null written is the question for the size alone and passes.
    if (format != nullptr && size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    // The primary answers with the current mix, since another device may have changed it after
    // this buffer's own copy was stored.
    WAVEFORMATEX f = b->primary ? mix_format() : b->format;
    if (format != nullptr) *format = f;
    if (written != nullptr) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetVolume(LONG* volume) {
    plat_record("GetVolume()");
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "GetVolume", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    if ((impl(this)->flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    *volume = impl(this)->volume;
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetPan(LONG* pan) {
    plat_record("GetPan()");
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(g_lock);
    if ((impl(this)->flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    *pan = impl(this)->pan;
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetFrequency(DWORD* frequency) {
    plat_record("GetFrequency()");
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    std::lock_guard<std::mutex> held(g_lock);
    if ((impl(this)->flags & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    *frequency = buffer_rate(impl(this));
    return DS_OK;
}

HRESULT DirectSoundBuffer::GetStatus(DWORD* status) {
    plat_record("GetStatus()");
    if (status == nullptr) return DSERR_INVALIDPARAM;
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "GetStatus", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    advance();
    BufferImpl* b = impl(this);
    *status = (b->playing ? DSBSTATUS_PLAYING : 0u) |
              (b->playing && b->looping ? DSBSTATUS_LOOPING : 0u) |
              (b->lost ? DSBSTATUS_BUFFERLOST : 0u);
    return DS_OK;
}

HRESULT DirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1,
                                void** part2, DWORD* bytes2, DWORD flags) {
    plat_record("Lock(%u, %u, 0x%x)", offset, bytes, flags);
    // The outputs are cleared before the other checks, so a failed Lock leaves no stale pointers
    // with the caller.
    if (part1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *part1 = nullptr;
    *bytes1 = 0;
    if (part2 != nullptr) *part2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    BufferImpl* b = impl(this);
    if (b->primary) return DSERR_INVALIDCALL;
    HRESULT failure = 0;
    if (take_failure(kind_of(b), "Lock", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    if (b->lost) return DSERR_BUFFERLOST;
    // Frames already due are mixed before the program gets to overwrite them, and the write cursor
    // used below is current.
    advance();
    DWORD size = DWORD(b->data.size());
    if ((flags & DSBLOCK_FROMWRITECURSOR) != 0) offset = write_cursor(b);
    if ((flags & DSBLOCK_ENTIREBUFFER) != 0) bytes = size;
    if (bytes == 0 || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
    // A range past the end wraps: in 1000 bytes, offset 900 and 300 bytes give a first part of 100
    // and a second of 200 at the start.
    DWORD first = std::min(bytes, size - offset);
    *part1 = b->data.data() + offset;
    *bytes1 = first;
    // Without room for a second part only the first is locked.
    if (first < bytes && part2 != nullptr && bytes2 != nullptr) {
        *part2 = b->data.data();
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT DirectSoundBuffer::Play(DWORD, DWORD, DWORD flags) {
    plat_record("Play(0x%x)", flags);
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "Play", &failure)) return failure;
    PlatTestSoundPlayFunc watcher = nullptr;
    uint32_t bytes = 0;
    int channels = 0;
    int rate = 0;
    {
        std::lock_guard<std::mutex> held(g_lock);
        BufferImpl* b = impl(this);
        if (b->lost) return DSERR_BUFFERLOST;
        // Time up to now is settled while the buffer is still stopped; otherwise the sound would
        // start as if it had been playing since the last mix.
        advance();
        // Play on a buffer that already plays only updates its looping and is not reported as a
        // new start.
        if (!b->playing && !b->primary) watcher = g_play_watcher;
        // The position is left alone, so a stopped sound resumes where it was.
        b->playing = true;
        b->looping = (flags & DSBPLAY_LOOPING) != 0;
        bytes = uint32_t(b->data.size());
        channels = b->format.nChannels;
        rate = int(b->format.nSamplesPerSec);
    }
    // Outside the lock: the watcher may look at the buffers.
    if (watcher != nullptr) watcher(bytes, channels, rate, (flags & DSBPLAY_LOOPING) != 0);
    return DS_OK;
}

HRESULT DirectSoundBuffer::SetCurrentPosition(DWORD position) {
    plat_record("SetCurrentPosition(%u)", position);
    BufferImpl* b = impl(this);
    if (b->primary) return DSERR_INVALIDCALL;
    HRESULT failure = 0;
    if (take_failure(kind_of(b), "SetCurrentPosition", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    if (position >= b->data.size()) return DSERR_INVALIDPARAM;
    advance();
    // Rounds down to a whole frame: byte 10 with a block of 4 becomes frame 2, byte 8. The
    // fraction restarts at zero, and a playing buffer goes on playing from here.
    b->position = uint64_t(position / b->format.nBlockAlign) << 32;
    return DS_OK;
}

HRESULT DirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    plat_record("SetFormat(%u, %u, %u)", format != nullptr ? format->nSamplesPerSec : 0u,
                format != nullptr ? unsigned(format->wBitsPerSample) : 0u,
                format != nullptr ? unsigned(format->nChannels) : 0u);
    BufferImpl* b = impl(this);
    if (format == nullptr) return DSERR_INVALIDPARAM;
    if (!b->primary) return DSERR_INVALIDCALL;
    HRESULT failure = 0;
    if (take_failure(kind_of(b), "SetFormat", &failure)) return failure;
    {
        std::lock_guard<std::mutex> held(g_lock);
        if (b->owner->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        if (!format_ok(format)) return DSERR_BADFORMAT;
        DWORD caps = b->owner->caps;
        // Both the sample size and the channel count must be supported: 16-bit stereo needs
        // DSCAPS_PRIMARY16BIT and DSCAPS_PRIMARYSTEREO.
        DWORD needed = (format->wBitsPerSample == 16 ? DSCAPS_PRIMARY16BIT : DSCAPS_PRIMARY8BIT) |
                       (format->nChannels == 2 ? DSCAPS_PRIMARYSTEREO : DSCAPS_PRIMARYMONO);
        if ((caps & needed) != needed) return DSERR_BADFORMAT;
        // The time so far must be mixed at the old rate before the rate changes.
        advance();
        g_mix_rate = int(format->nSamplesPerSec);
        g_mix_bits = format->wBitsPerSample;
        g_mix_channels = format->nChannels;
        // Frame counts at two rates cannot be compared. After 10 s at 22050 Hz 220500 frames are
        // mixed; at 44100 Hz the target would jump to 441000 and mix 10 s too much, so counting
        // starts again from here.
        g_base_ms = g_device_ms;
        g_frames_mixed = 0;
        b->format = mix_format();
    }
    host_sync();
    return DS_OK;
}

HRESULT DirectSoundBuffer::SetVolume(LONG volume) {
    plat_record("SetVolume(%d)", volume);
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "SetVolume", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    if ((b->flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    // Sound up to this moment keeps the old volume; SetPan and SetFrequency settle the mix first
    // for the same reason.
    advance();
    b->volume = volume;
    return DS_OK;
}

HRESULT DirectSoundBuffer::SetPan(LONG pan) {
    plat_record("SetPan(%d)", pan);
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "SetPan", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    if ((b->flags & DSBCAPS_CTRLPAN) == 0) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    advance();
    b->pan = pan;
    return DS_OK;
}

HRESULT DirectSoundBuffer::SetFrequency(DWORD frequency) {
    plat_record("SetFrequency(%u)", frequency);
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "SetFrequency", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    if ((b->flags & DSBCAPS_CTRLFREQUENCY) == 0) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL &&
        (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
        return DSERR_INVALIDPARAM;
    }
    advance();
    // DSBFREQUENCY_ORIGINAL returns the buffer to the rate of its format. The position is in
    // source frames and needs no conversion.
    b->frequency = frequency;
    return DS_OK;
}

HRESULT DirectSoundBuffer::Stop() {
    plat_record("Stop()");
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "Stop", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    // Mixes the sound up to the moment of the stop. The position then stays, for a later Play or
    // GetCurrentPosition.
    advance();
    impl(this)->playing = false;
    return DS_OK;
}

HRESULT DirectSoundBuffer::Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) {
    plat_record("Unlock(%u, %u)", bytes1, bytes2);
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "Unlock", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    const uint8_t* begin = b->data.data();
    const uint8_t* end = begin + b->data.size();
    // A null part passes only with zero bytes. The length is compared with the room left, not
    // added to the pointer, so a huge value cannot wrap. Nothing is copied back, since Lock handed
    // out the buffer's own memory.
    auto inside = [&](void* p, DWORD n) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        return p == nullptr ? n == 0 : (q >= begin && q <= end && n <= size_t(end - q));
    };
    if (!inside(part1, bytes1) || !inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    return DS_OK;
}

HRESULT DirectSoundBuffer::Restore() {
    plat_record("Restore()");
    HRESULT failure = 0;
    if (take_failure(kind_of(impl(this)), "Restore", &failure)) return failure;
    std::lock_guard<std::mutex> held(g_lock);
    BufferImpl* b = impl(this);
    if (!b->lost) return DS_OK;
    if (b->restore_fails) {
        b->restore_fails = false;
        return DSERR_BUFFERLOST;
    }
    // The samples and the position are as they were before the loss, but the buffer stays stopped
    // until the next Play.
    b->lost = false;
    return DS_OK;
}

ULONG DirectSoundBuffer::AddRef() {
    std::lock_guard<std::mutex> held(g_lock);
    return ++impl(this)->refs;
}

ULONG DirectSoundBuffer::Release() {
    plat_record("Release(DirectSoundBuffer)");
    bool last = false;
    ULONG left;
    {
        std::lock_guard<std::mutex> held(g_lock);
        BufferImpl* b = impl(this);
        left = --b->refs;
        if (left == 0) {
            // The buffer's last stretch is mixed while it is still in the list.
            advance();
            g_buffers.erase(std::find(g_buffers.begin(), g_buffers.end(), b));
            DeviceImpl* owner = b->owner;
            // Lets a later CreateSoundBuffer make a new primary instead of returning a deleted
            // one.
            if (owner->primary == b) owner->primary = nullptr;
            delete b;
            // Comes last, because it gives back the buffer's reference and may delete the device.
            last = drop_device_locked(owner);
        }
    }
    if (last) host_sync();
    return left;
}

// ---- Read-backs for the test control ----

void plat_dsound_capture(bool on) {
    std::lock_guard<std::mutex> held(g_lock);
    // Sound up to now is settled under the old setting, so a new capture starts at this moment.
    // Without a device the clock must not be started, hence the test.
    if (g_devices > 0) advance();
    g_capturing = on;
    // Switching off clears as well, so the bytes have to be fetched before that.
    g_captured.clear();
}

// The pointer leads into the live capture and holds only until more sound is mixed or the capture
// is switched.
size_t plat_dsound_captured(const uint8_t** bytes) {
    std::lock_guard<std::mutex> held(g_lock);
    if (g_devices > 0) advance();
    *bytes = g_captured.data();
    return g_captured.size();
}

void plat_dsound_mix_format(int* rate, int* bits, int* channels) {
    std::lock_guard<std::mutex> held(g_lock);
    *rate = g_mix_rate;
    *bits = g_mix_bits;
    *channels = g_mix_channels;
}

int plat_dsound_buffer_count() {
    std::lock_guard<std::mutex> held(g_lock);
    return int(g_buffers.size());
}

int plat_dsound_buffer(int index, PlatTestSoundBuffer* out) {
    std::lock_guard<std::mutex> held(g_lock);
    if (out == nullptr || index < 0 || size_t(index) >= g_buffers.size()) return -1;
    // Needs no test for a device, because a live buffer keeps its own alive.
    advance();
    const BufferImpl* b = g_buffers[size_t(index)];
    out->primary = b->primary ? 1 : 0;
    out->size = uint32_t(b->data.size());
    out->flags = b->flags;
    WAVEFORMATEX f = b->primary ? mix_format() : b->format;
    out->rate = int(f.nSamplesPerSec);
    out->bits = f.wBitsPerSample;
    out->channels = f.nChannels;
    out->volume = b->volume;
    out->pan = b->pan;
    out->frequency = buffer_rate(b);
    out->playing = b->playing ? 1 : 0;
    out->looping = b->playing && b->looping ? 1 : 0;
    out->lost = b->lost ? 1 : 0;
    out->play = play_cursor(b);
    out->write = write_cursor(b);
    // Points at the buffer's own memory, not a copy, and is valid until the buffer is released.
    // The primary gives null.
    out->bytes = b->data.empty() ? nullptr : b->data.data();
    return 0;
}

int plat_dsound_live_objects() {
    std::lock_guard<std::mutex> held(g_lock);
    // A device kept alive only by its buffers still counts, so zero means that all objects have
    // been fully released.
    return g_devices + int(g_buffers.size());
}

void plat_dsound_lose_buffers(bool restore_fails) {
    std::lock_guard<std::mutex> held(g_lock);
    // Sound before the loss is mixed first, as lost buffers drop out of the mix at once.
    if (g_devices > 0) advance();
    for (BufferImpl* b : g_buffers) {
        if (b->primary) continue;
        b->lost = true;
        b->playing = false;
        b->restore_fails = restore_fails;
    }
}

void plat_test_watch_sound_plays(PlatTestSoundPlayFunc watcher) {
    std::lock_guard<std::mutex> held(g_lock);
    // One watcher at a time: a new one replaces the old, and null switches it off.
    g_play_watcher = watcher;
}
