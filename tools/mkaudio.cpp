// mkaudio: writes a compressed audio file (levels 0, see tools/lib/audioenc.h)
// from 16-bit PCM, a 16-bit WAV file or tones:
//
//   mkaudio [--rate HZ] [--stereo] [--rows N] [--step V] SOURCE... OUTPUT
//
//   --raw FILE                 raw 16-bit little-endian samples (interleaved
//                              left, right with --stereo)
//   --wav FILE                 a 16-bit PCM WAV file; its rate and channels
//   --tone HZ[,RIGHT]:MS[:AMP] a sine (amplitude 8000 unless given); RIGHT is
//                              the right channel's frequency with --stereo;
//                              HZ 0 is silence
//
// Sources follow one another. --step V above 1 quantises the samples to
// multiples of V (smaller, lossy files).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/lib/audioenc.h"
#include "tools/lib/hostfile.h"

namespace {

// Lowest byte first, as WAV files store their numbers. The caller must have checked that four
// bytes are there.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24); }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

void append_samples(const uint8_t* p, size_t bytes, std::vector<int16_t>* out) {
    // Needs both bytes of a sample, so an odd byte at the end is dropped.
    for (size_t i = 0; i + 1 < bytes; i += 2) out->push_back(int16_t(le16(p + i)));
}

// The samples of a 16-bit PCM WAV file, with its rate and channels.
bool parse_wav(const std::vector<uint8_t>& b, int* rate, int* channels,
               std::vector<int16_t>* out, std::string* error) {
    // The length test comes first because the comparisons read up to byte 12.
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
        std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        *error = "not a WAV file";
        return false;
    }
    bool have_format = false;
    size_t pos = 12;
    // Walks the chunks, each a 4-byte name and a 4-byte size before its body. Fewer than 8 bytes
    // left can't hold another header, so the walk ends.
    while (pos + 8 <= b.size()) {
        uint32_t size = le32(b.data() + pos + 4);
        const uint8_t* body = b.data() + pos + 8;
        size_t left = b.size() - pos - 8;
        // A size beyond the end of the file is cut to what is there, so a truncated recording
        // still gives its samples.
        if (size > left) size = uint32_t(left);
        if (std::memcmp(b.data() + pos, "fmt ", 4) == 0) {
            // The size is tested first, as the last field read ends at byte 16 of the body. Format
            // 1 is plain PCM.
            if (size < 16 || le16(body) != 1 || le16(body + 14) != 16) {
                *error = "only 16-bit PCM WAV files are read";
                return false;
            }
            *channels = le16(body + 2);
            *rate = int(le32(body + 4));
            have_format = true;
        } else if (std::memcmp(b.data() + pos, "data", 4) == 0) {
            // The format has to come first: without it the rate, channels and sample width of the
            // data are unknown.
            if (!have_format) {
                *error = "data before the format";
                return false;
            }
            append_samples(body, size, out);
            // Stops at the first data chunk; later chunks are not looked at.
            return true;
        }
        // Chunks are padded to an even length: a body of 5 bytes moves pos on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    *error = "no data";
    return false;
}

// Reads the text from left to right, each number leaving end at the separator that decides the
// next step. "440,660:500:12000" gives 440 and 660 Hz, 500 ms, amplitude 12000; "440:500" keeps
// right_hz 0 and amplitude 8000.
bool parse_tone(const char* text, double* hz, double* right_hz, int* ms, int* amp) {
    *right_hz = 0;
    *amp = 8000;
    char* end = nullptr;
    *hz = std::strtod(text, &end);
    if (*end == ',') *right_hz = std::strtod(end + 1, &end);
    if (*end != ':') return false;
    *ms = int(std::strtol(end + 1, &end, 10));
    if (*end == ':') *amp = int(std::strtol(end + 1, &end, 10));
    // Anything left after the last number refuses the tone. The amplitude limit is the largest
    // 16-bit sample.
    return *end == 0 && *ms >= 0 && *amp >= 0 && *amp <= 32767 && *hz >= 0;
}

// Returns the exit status for a bad command line, so that main can return the call itself.
int usage() {
    std::fprintf(stderr,
                 "usage: mkaudio [--rate HZ] [--stereo] [--rows N] [--step V] SOURCE... OUTPUT\n"
                 "  sources: --raw FILE, --wav FILE, --tone HZ[,RIGHT]:MS[:AMP]\n");
    return 2;
}

}  // namespace

// Exits with 2 for a bad command line or tone, 1 when a file can't be read, used or written, and 0
// on success.
int main(int argc, char** argv) {
    AudioEncPcmOptions options;
    std::vector<int16_t> samples;
    const char* output = nullptr;
    struct Source {
        std::string kind, arg;
    };
    // Sources are only listed here and handled after the loop, so options given after a source
    // still apply to it.
    std::vector<Source> sources;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option in last place has no value; it matches no branch below and ends in the usage
        // text.
        bool has_value = i + 1 < argc;
        if (a == "--stereo") {
            options.channels = 2;
        } else if (a == "--rate" && has_value) {
            options.rate = std::atoi(argv[++i]);
        } else if (a == "--rows" && has_value) {
            options.rows = std::atoi(argv[++i]);
        } else if (a == "--step" && has_value) {
            options.step = std::atoi(argv[++i]);
        } else if ((a == "--raw" || a == "--wav" || a == "--tone") && has_value) {
            sources.push_back({a, argv[++i]});
        } else if (a.rfind("--", 0) != 0 && i == argc - 1) {
            output = argv[i];
        } else {
            return usage();
        }
    }
    // atoi gives 0 for text that is not a number, which the lower limits of 1 refuse.
    if (output == nullptr || sources.empty() || options.rows < 1 || options.rows > 4095 ||
        options.rate < 1 || options.rate > 65535 || options.step < 1 || options.step > 32767) {
        return usage();
    }
    for (const Source& s : sources) {
        if (s.kind == "--tone") {
            double hz, right;
            int ms, amp;
            if (!parse_tone(s.arg.c_str(), &hz, &right, &ms, &amp)) {
                std::fprintf(stderr, "mkaudio: bad tone %s\n", s.arg.c_str());
                return 2;
            }
            // Uses the rate and channels as they stand now, so a tone after a WAV file follows
            // that file's.
            std::vector<int16_t> t = audioenc_tone(options.rate, options.channels, hz, right, ms, amp);
            samples.insert(samples.end(), t.begin(), t.end());
            continue;
        }
        std::vector<uint8_t> bytes;
        if (!hostfile_read(s.arg.c_str(), &bytes)) {
            std::fprintf(stderr, "mkaudio: cannot read %s\n", s.arg.c_str());
            return 1;
        }
        if (s.kind == "--raw") {
            append_samples(bytes.data(), bytes.size(), &samples);
            continue;
        }
        int rate = 0, channels = 0;
        std::string error;
        // The samples are appended during parsing, but a failure ends the program before they can
        // be written.
        if (!parse_wav(bytes, &rate, &channels, &samples, &error) || channels < 1 ||
            channels > 2 || rate < 1 || rate > 65535) {
            // An empty error means the file parsed and only its rate or channel count was out of
            // range.
            std::fprintf(stderr, "mkaudio: %s: %s\n", s.arg.c_str(),
                         error.empty() ? "unsupported rate or channels" : error.c_str());
            return 1;
        }
        // The WAV file's values replace --rate and --stereo, and with several WAV files the last
        // one sets what the output is written with.
        options.rate = rate;
        options.channels = channels;
    }
    std::vector<uint8_t> file = audioenc_write_pcm(samples, options);
    if (!hostfile_write(output, file)) {
        std::fprintf(stderr, "mkaudio: cannot write %s\n", output);
        return 1;
    }
    return 0;
}
