/*
 * Checks the sound effect list and the effect cache against a folder of three small encoded tones
 * that the fixture writes before each test. The list tests start sfxl_init on a folder whose
 * SNDLIST.LST is absent, good or malformed, then compare the file and the tags with what the
 * tools' own list writer makes of the same bytes. The cache tests go through sfxc_init and its
 * handles, and compare reads with the audio layer reading the same file directly. The list file
 * outlives sfxl_exit, and several tests use that to start again on a list from an earlier run.
 */
#include "game/sfxlist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/gconfig.h"
#include "game/sfxcache.h"
#include "int/audio.h"
#include "plib/memory.h"
#include "tests/support/test_util.h"
#include "tools/lib/audioenc.h"
#include "tools/lib/datpack.h"
#include "tools/lib/sndlist.h"

namespace {

// A tone of ms milliseconds, mono at 22050 Hz.
std::vector<uint8_t> effect_bytes(int ms, double hz = 440) {
    AudioEncPcmOptions options;
    options.rows = 256;
    return audioenc_write_pcm(audioenc_tone(22050, 1, hz, 0, ms, 6000), options);
}

// Bytes 4 to 7 of an encoded effect hold its sample count, low byte first. Doubling it gives the
// decoded length in bytes, since each sample decodes to two.
int decoded_of(const std::vector<uint8_t>& bytes) {
    return int(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24) * 2;
}

class SfxFolder : public testing::Test {
 protected:
    // The names go in out of order and in mixed case, so a list sorted without regard to case (A,
    // b, c) differs from the order of writing. The three durations differ too, so a mixed-up entry
    // shows in its lengths.
    void SetUp() override {
        ASSERT_EQ(config_init(&game_config), 1);
        make_host_dirs("sound/sfx");
        add("b.ACM", effect_bytes(20));
        add("A.ACM", effect_bytes(30, 300));
        add("c.ACM", effect_bytes(10, 600));
    }
    // Runs after every test, including those that never start the cache or have already shut the
    // list down, so both exits must accept that.
    void TearDown() override {
        sfxc_exit();
        sfxl_exit();
        config_exit(&game_config);
    }
    // Adding a name again overwrites the file on disk but appends a second entry to files, so the
    // earlier index keeps the old bytes and writer_text would then list the name twice.
    void add(const std::string& name, const std::vector<uint8_t>& bytes) {
        write_host_file("sound/sfx/" + name, bytes);
        files.push_back({name, bytes});
    }
    // Builds the expected list from the bytes in memory, not from the folder. Entries are passed
    // in the order they were added; sndlist_text puts them in list order.
    std::string writer_text() {
        std::vector<SndListEntry> entries;
        for (const auto& [name, bytes] : files) {
            SndListEntry e;
            EXPECT_TRUE(sndlist_entry(name, bytes, &e));
            entries.push_back(e);
        }
        return sndlist_text(entries);
    }
    static std::string list_text() {
        std::vector<uint8_t> bytes = read_host_file("sound/sfx/SNDLIST.LST");
        return std::string(bytes.begin(), bytes.end());
    }
    // Turns a failed lookup into -1, which no valid tag equals.
    static int tag_of(const char* name) {
        int tag = 0;
        return sfxl_name_to_tag(name, &tag) == 0 ? tag : -1;
    }
    // After SetUp, index 0 is b.ACM, 1 is A.ACM and 2 is c.ACM, which is not the order of the
    // tags.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

TEST_F(SfxFolder, TheFirstStartScansAndWritesTheListTheNextReadsIt) {
    ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 1), 0);
    EXPECT_EQ(list_text(), writer_text());
    EXPECT_EQ(tag_of("sound\\sfx\\A.ACM"), 2);
    // Tags are twice the one-based place in the sorted list, so b.ACM, second, has 4. The lookup
    // ignores case in both folder and name.
    EXPECT_EQ(tag_of("SOUND\\SFX\\b.acm"), 4);
    EXPECT_EQ(tag_of("sound\\sfx\\c.ACM"), 6);
    int length = 0;
    ASSERT_EQ(sfxl_get_decoded_length(4, &length), 0);
    EXPECT_EQ(length, decoded_of(files[0].second));
    sfxl_exit();

    // An effect that no longer decodes would stop a scan; the list is read
    // without opening any effect.
    write_host_file("sound/sfx/b.ACM", std::string("not audio"));
    debug_capture_start();
    ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 1), 0);
    EXPECT_NE(debug_captured().find("Reading SNDLIST.LST Sound FX Count: 3\n"), std::string::npos);
    debug_capture_stop();
    EXPECT_EQ(tag_of("sound\\sfx\\b.ACM"), 4);
}

TEST_F(SfxFolder, AHandWrittenListMatchesTheWriterAndIsRead) {
    // Count, then name, decoded length, file size and 0 for each entry.
    const std::string hand = "3\nA.ACM\n" + std::to_string(decoded_of(files[1].second)) + "\n" +
                             std::to_string(files[1].second.size()) + "\n0\nb.ACM\n" +
                             std::to_string(decoded_of(files[0].second)) + "\n" +
                             std::to_string(files[0].second.size()) + "\n0\nc.ACM\n" +
                             std::to_string(decoded_of(files[2].second)) + "\n" +
                             std::to_string(files[2].second.size()) + "\n0\n";
    EXPECT_EQ(hand, writer_text());
    write_host_file("sound/sfx/SNDLIST.LST", hand);
    // The folder is given without its trailing backslash here; the path built for tag 2 below must
    // still have exactly one before the name.
    ASSERT_EQ(sfxl_init("sound\\sfx", kSfxListCompressed, 0), 0);
    EXPECT_EQ(tag_of("sound\\sfx\\c.ACM"), 6);
    int size = 0;
    ASSERT_EQ(sfxl_get_file_size(6, &size), 0);
    EXPECT_EQ(size_t(size), files[2].second.size());
    char* path = nullptr;
    ASSERT_EQ(sfxl_get_path(2, &path), 0);
    EXPECT_STREQ(path, "sound\\sfx\\A.ACM");
    // The path is allocated for the caller, who has to release it with internal_free.
    internal_free(path);
}

TEST_F(SfxFolder, NamesOutsideTheEffectsFolderAreNotFound) {
    ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 0), 0);
    // The folder part is matched as text: a path through .. is refused even though it leads back
    // to the same folder.
    for (const char* name : {"sound\\music\\A.ACM", "A.ACM", "sound\\sfx\\..\\sfx\\A.ACM", "sound\\sfx\\",
                             "sound\\sf", "sound\\sfx\\A.ACMX", ""}) {
        EXPECT_EQ(tag_of(name), -1) << name;
    }
    // With three effects the valid tags are 2, 4 and 6, so zero, an odd number and the next even
    // number all fail.
    EXPECT_EQ(sfxl_tag_is_valid(0), 0);
    EXPECT_EQ(sfxl_tag_is_valid(3), 0);
    EXPECT_EQ(sfxl_tag_is_valid(8), 0);
    char* path = nullptr;
    EXPECT_NE(sfxl_get_path(8, &path), 0);
}

// Each case breaks one rule of the format: a count within bounds, four lines per entry, bare file
// names, positive even decoded lengths, numeric sizes, and names strictly ascending without regard
// to case.
TEST_F(SfxFolder, AMalformedListIsRebuiltFromTheFolder) {
    const std::string good = writer_text();
    const std::string a = std::to_string(decoded_of(files[1].second));
    const std::string as = std::to_string(files[1].second.size());
    const struct Case {
        const char* why;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"count 0", "0\n"},
        {"count above the bound", "10001\n"},
        {"count not a number", "three\n"},
        {"negative count", "-3\n"},
        {"lines missing", "3\nA.ACM\n" + a + "\n" + as + "\n0\n"},
        {"a line too long", "1\n" + std::string(256, 'x') + "\n2\n2\n0\n"},
        {"a path", "1\n..\\A.ACM\n" + a + "\n" + as + "\n0\n"},
        {"a slash", "1\nx/A.ACM\n" + a + "\n" + as + "\n0\n"},
        {"a drive", "1\nC:A.ACM\n" + a + "\n" + as + "\n0\n"},
        {"an empty name", "1\n\n" + a + "\n" + as + "\n0\n"},
        {"zero length", "1\nA.ACM\n0\n" + as + "\n0\n"},
        {"odd length", "1\nA.ACM\n3\n" + as + "\n0\n"},
        {"negative size", "1\nA.ACM\n" + a + "\n-5\n0\n"},
        {"size not a number", "1\nA.ACM\n" + a + "\n12x\n0\n"},
        {"out of order", "2\nb.ACM\n2\n2\n0\nA.ACM\n2\n2\n0\n"},
        {"the same name twice", "2\nA.ACM\n2\n2\n0\na.acm\n2\n2\n0\n"},
    };
    // Taken before the first start, so a block left behind by a rejected list shows up in the
    // round that leaked it.
    const int blocks = allocator_blocks_in_use();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        write_host_file("sound/sfx/SNDLIST.LST", c.text);
        ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 0), 0);
        EXPECT_EQ(list_text(), good);
        EXPECT_EQ(tag_of("sound\\sfx\\c.ACM"), 6);
        sfxl_exit();
        EXPECT_EQ(allocator_blocks_in_use(), blocks) << "nothing kept";
    }
    // The last line may lack its line end.
    std::string cut = good.substr(0, good.size() - 1);
    write_host_file("sound/sfx/SNDLIST.LST", cut);
    debug_capture_start();
    ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 0), 0);
    EXPECT_EQ(debug_captured().find("SFXLIST"), std::string::npos) << debug_captured();
    debug_capture_stop();
    // A rebuild would have put the final line end back, so the unchanged text shows that the list
    // was accepted as it was.
    EXPECT_EQ(list_text(), cut);
}

TEST_F(SfxFolder, AFolderWithoutEffectsHasNoList) {
    EXPECT_NE(sfxl_init("sound\\none\\", kSfxListCompressed, 0), 0);
    EXPECT_EQ(sfxl_is_ready(), 0);
}

// ---- The cache ----

TEST_F(SfxFolder, TheCacheNeedsAQuarterMegabyte) {
    // 0x3FFFF is one byte short of 256 KiB. The refused start must leave the cache not ready, yet
    // able to start with a larger size.
    EXPECT_NE(sfxc_init(0x3FFFF, "sound\\sfx\\"), 0);
    EXPECT_EQ(sfxc_is_ready(), 0);
    EXPECT_EQ(sfxc_init(448 * 1024, "sound\\sfx\\"), 0);
    EXPECT_EQ(sfxc_is_ready(), 1);
}

TEST_F(SfxFolder, AFifthOpenFailsWhileFourAreOpen) {
    ASSERT_EQ(sfxc_init(448 * 1024, "sound\\sfx\\"), 0);
    int handles[4];
    for (int i = 0; i < 4; ++i) {
        // Handles number the four slots from 0. The two names alternate, so each effect is open
        // twice under separate handles.
        handles[i] = sfxc_open(i % 2 ? "sound\\sfx\\A.ACM" : "sound\\sfx\\c.ACM", 0x200);
        EXPECT_EQ(handles[i], i);
    }
    EXPECT_EQ(sfxc_open("sound\\sfx\\b.ACM", 0x200), -1);
    EXPECT_EQ(sfxc_close(handles[2]), 0);
    EXPECT_EQ(sfxc_close(handles[2]), -1) << "closed once";
    // The freed slot is handed out again, so the new handle is 2.
    EXPECT_EQ(sfxc_open("sound\\sfx\\b.ACM", 0x200), 2);
    EXPECT_EQ(sfxc_open("sound\\sfx\\none.ACM", 0x200), -1);
}

int yes(const char*) { return 1; }

TEST_F(SfxFolder, ReadsAfterSeeksGiveTheDecodedBytesOfTheFile) {
    ASSERT_EQ(sfxc_init(448 * 1024, "sound\\sfx\\"), 0);
    ASSERT_EQ(audioInit(yes), 0);
    const int cached = sfxc_open("sound\\sfx\\A.ACM", 0x200);
    const int plain = AudioOpen("sound\\sfx\\A.ACM", 0x200);
    ASSERT_GE(cached, 0);
    // Handle 0 is valid for the cache, while the audio layer's handles start above 0.
    ASSERT_GT(plain, 0);
    const long length = sfxc_filelength(cached);
    EXPECT_EQ(length, AudioFileSize(plain));
    // Origin 0 counts from the start, 1 from the current position and 2 from the end. The first
    // step ends at 100, so the second seeks to 600 and ends at 664. The third starts 200 bytes
    // before the end and asks for 300, so it must come back short.
    const struct Step {
        long offset;
        int origin;
        unsigned int bytes;
    } steps[] = {{0, 0, 100}, {500, 1, 64}, {-200, 2, 300}, {-1000, 1, 10}, {10, 0, 0}, {40, 0, 5000}};
    long position = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.offset);
        const long base = s.origin == 0 ? 0 : s.origin == 1 ? position : length;
        position = base + s.offset;
        EXPECT_EQ(sfxc_seek(cached, s.offset, s.origin), position);
        // The plain file is always sought from the start, to the position worked out here, so a
        // mistake in the cache's handling of origins cannot hide in both.
        EXPECT_EQ(AudioSeek(plain, position, 0), position);
        std::vector<uint8_t> a(s.bytes), b(s.bytes);
        const int n = sfxc_read(cached, a.data(), s.bytes);
        const int m = AudioRead(plain, b.data(), s.bytes);
        EXPECT_EQ(n, m);
        // Both buffers start zeroed and are compared whole, so after a short read the bytes beyond
        // the count must match as well.
        EXPECT_EQ(a, b);
        position += n;
        EXPECT_EQ(sfxc_tell(cached), position);
    }
    EXPECT_EQ(sfxc_seek(cached, -1, 0), -1) << "before the start";
    EXPECT_EQ(sfxc_seek(cached, length + 50, 0), length) << "not past the end";
    char byte;
    EXPECT_EQ(sfxc_read(cached, &byte, 1), 0);
    // 7 lies outside the four slots: a read reports -1, but the length of such a handle is 0.
    EXPECT_EQ(sfxc_read(7, &byte, 1), -1);
    EXPECT_EQ(sfxc_filelength(7), 0);
    EXPECT_EQ(sfxc_write(cached, &byte, 1), -1);
    sfxc_close(cached);
    AudioClose(plain);
    audioExit();
}

// The list written by the first start keeps the old sizes, and the cache then starts on it. An
// open has to notice that the file no longer agrees with its entry, whether it grew or shrank.
TEST_F(SfxFolder, AnEffectPatchedToAnotherSizeIsRefused) {
    ASSERT_EQ(sfxl_init("sound\\sfx\\", kSfxListCompressed, 0), 0);
    sfxl_exit();
    // The list stays; the effect grows and another shrinks.
    add("A.ACM", effect_bytes(300));
    std::vector<uint8_t> shorter = files[0].second;
    shorter.resize(shorter.size() - 10);
    write_host_file("sound/sfx/b.ACM", shorter);
    ASSERT_EQ(sfxc_init(448 * 1024, "sound\\sfx\\"), 0);
    debug_capture_start();
    EXPECT_EQ(sfxc_open("sound\\sfx\\A.ACM", 0x200), -1);
    EXPECT_EQ(sfxc_open("sound\\sfx\\b.ACM", 0x200), -1);
    EXPECT_NE(debug_captured().find("SFXCACHE"), std::string::npos);
    debug_capture_stop();
    // The untouched effect still opens, and gets handle 0 because the two refused opens kept no
    // slot.
    EXPECT_EQ(sfxc_open("sound\\sfx\\c.ACM", 0x200), 0);
}

}  // namespace
