/*
 * Exercises the reading of archives: opening and checking the directory, looking names up, walking
 * them by pattern and reading entries as streams. Archives come either from a byte array written
 * by hand, whose fields are patched at known offsets, or from the datpack builder through
 * open_built; a stream is then opened by name and its output compared with the source bytes. Many
 * stream rules run over kPackings, because a stored and a compressed entry must behave alike.
 * Streams belong to their archive, which lists them in its streams field and closes the ones still
 * open when it is closed itself.
 */
#include "plib/dfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/support/test_util.h"
#include "tools/lib/datpack.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes fixture(const std::string& name) { return read_host_file(fixture_path("dfile/" + name)); }

// The 3000 bytes that noise.zlib inflates to (see tests/fixtures/dfile/README.md).
Bytes noise() {
    // A linear congruential generator: the product wraps at 32 bits, the mask keeps 31 of them,
    // and bits 16 to 23 become the byte. Seed, constants and shift must stay as they are, or the
    // bytes no longer match the fixture.
    Bytes out;
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) {
        x = (x * 1103515245u + 12345u) & 0x7fffffffu;
        out.push_back(uint8_t(x >> 16));
    }
    return out;
}

// Writes the value low byte first, as the archive stores its numbers: 23 becomes 17 00 00 00 in
// hex. The four bytes from `at` on must already exist, since nothing is appended.
void put_u32(Bytes& out, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(value >> (8 * i));
}

// Two entries written byte by byte from the layout: a stored "a.txt" holding
// "hi!" and a compressed "dir\b.txt" whose zlib stream inflates to
// A CR LF B CR C CR. Offsets below are within the archive proper.
const uint8_t kHandArchive[] = {
    // 0: data of a.txt
    'h', 'i', '!',
    // 3: data of dir\b.txt (15 bytes of zlib stream)
    0x78, 0xda, 0x73, 0xe4, 0xe5, 0x72, 0xe2, 0x75, 0xe6, 0x05, 0x00, 0x04, 0x10, 0x00, 0xf8,
    // 18: entry count
    2, 0, 0, 0,
    // 22: record 1: name length, name, flags, unpacked, packed, offset
    5, 0, 0, 0, 'a', '.', 't', 'x', 't', 0x00, 3, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0,
    // 44: record 2
    9, 0, 0, 0, 'd', 'i', 'r', '\\', 'b', '.', 't', 'x', 't', 0x01, 7, 0, 0, 0, 15, 0, 0, 0, 3, 0,
    0, 0,
    // 70: directory size (4 + 22 + 26), total size
    52, 0, 0, 0, 78, 0, 0, 0};
// Each offset follows from the sizes before it. The data takes 3 + 15 = 18 bytes and the count 4,
// so record 1 starts at 22. It is 4 + 5 + 1 + 12 = 22 bytes long, so record 2 starts at 44; that
// one has 26 bytes and ends at 70, where the two trailer fields begin. Changing the array means
// changing these too.
constexpr size_t kHandCount = 18;
constexpr size_t kHandRecord1 = 22;
constexpr size_t kHandRecord2 = 44;
constexpr size_t kHandDirSize = 70;
constexpr size_t kHandTotalSize = 74;

// Returns a fresh copy, so one test's patches cannot show up in another.
Bytes hand_archive() { return Bytes(std::begin(kHandArchive), std::end(kHandArchive)); }

// A failed ASSERT leaves only this helper; the calling test goes on and then fails at its own
// open.
void write_bytes(const char* path, const Bytes& bytes) {
    ASSERT_EQ(plat_test_write_file(path, bytes.data(), bytes.size()), 0);
}

// Builds test.dat, opens it and hands the archive to the caller, who must close it. ASSERT cannot
// be used in a function that returns a value, so callers check for null again. The file name is
// the same for each call, so a loop closes one archive before it builds the next.
DatArchive* open_built(const std::vector<DatPackEntry>& entries, const Bytes& leading = {}) {
    EXPECT_EQ(datpack_write_file("test.dat", entries, leading), 0);
    DatArchive* archive = dfile_open("test.dat");
    EXPECT_NE(archive, nullptr);
    return archive;
}

// Collects from the current position until -1. A byte of 0xFF comes as 255 and does not stop the
// loop. The result does not tell an end from an error, so callers that care check the flags.
std::string read_by_char(DatStream* stream) {
    std::string out;
    for (int c; (c = dfile_fgetc(stream)) != -1;) out += char(c);
    return out;
}

// An item size of 1 makes the returned count a number of bytes, and the buffer is shortened to it.
// A result shorter than n therefore means that the read stopped early.
Bytes read_block(DatStream* stream, size_t n) {
    Bytes out(n);
    out.resize(dfile_fread(out.data(), 1, n, stream));
    return out;
}

// The same content as stored, as deflated by the writer, and (where given) as
// a zlib stream made by another producer.
struct Packing {
    const char* label;
    DatPackEntry (*make)(const std::string& name, const Bytes& data);
};
// Two tables of results in the seek comparison are indexed in this order, with the stored entry as
// 0 and the compressed one as 1.
const Packing kPackings[] = {
    {"stored", [](const std::string& n, const Bytes& d) { return datpack_stored(n, d); }},
    {"compressed", [](const std::string& n, const Bytes& d) { return datpack_deflated(n, d); }},
};

TEST(DfileOpen, ReadsAHandWrittenArchiveAtItsBase) {
    // An archive at the end of another file has its base at L - T.
    const std::string leadings[] = {"", "MZ: some other program's bytes"};
    for (const std::string& leading : leadings) {
        SCOPED_TRACE("leading bytes: " + std::to_string(leading.size()));
        Bytes file = bytes_of(leading);
        Bytes archive_bytes = hand_archive();
        file.insert(file.end(), archive_bytes.begin(), archive_bytes.end());
        write_bytes("hand.dat", file);

        DatArchive* archive = dfile_open("hand.dat");
        ASSERT_NE(archive, nullptr);
        EXPECT_STREQ(archive->path, "hand.dat");
        // With the 30 leading bytes the file is 108 bytes long and the archive 78, so the base is
        // 108 - 78 = 30. Entry offsets stay relative to it: dir\b.txt at offset 3 begins at file
        // byte 33.
        EXPECT_EQ(archive->base, int32_t(leading.size()));
        ASSERT_EQ(archive->entry_count, 2u);
        EXPECT_STREQ(archive->entries[0].name, "a.txt");
        EXPECT_EQ(archive->entries[0].flags, 0u);
        EXPECT_STREQ(archive->entries[1].name, "dir\\b.txt");
        EXPECT_EQ(archive->entries[1].flags, uint32_t(kDatFlagCompressed));
        EXPECT_EQ(archive->entries[1].unpacked_size, 7u);
        EXPECT_EQ(archive->entries[1].packed_size, 15u);
        EXPECT_EQ(archive->entries[1].offset, 3u);

        DatStream* a = dfile_fopen(archive, "a.txt", "rb");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(dfile_filelength(a), 3);
        EXPECT_EQ(read_by_char(a), "hi!");
        EXPECT_EQ(dfile_ftell(a), 3);
        // The first stream is still open here, so two streams on one archive are in use together.
        DatStream* b = dfile_fopen(archive, "dir\\b.txt", "rb");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(read_block(b, 7), bytes_of("A\r\nB\rC\r"));
        EXPECT_EQ(dfile_ftell(b), 7);
        EXPECT_EQ(dfile_fclose(b), 0);
        EXPECT_EQ(dfile_fclose(a), 0);
        // Success is 1 for closing an archive but 0 for closing a stream.
        EXPECT_EQ(dfile_close(archive), 1);
    }
}

TEST(DfileOpen, OnlyTheLowFlagBitMeansCompressed) {
    Bytes bytes = hand_archive();
    bytes[kHandRecord1 + 4 + 5] = 0xFE;
    bytes[kHandRecord2 + 4 + 9] = 0x03;
    write_bytes("flags.dat", bytes);
    DatArchive* archive = dfile_open("flags.dat");
    ASSERT_NE(archive, nullptr);
    // The directory keeps the flags as read; only the use of them looks at the low bit alone.
    EXPECT_EQ(archive->entries[0].flags, 0xFEu);
    EXPECT_EQ(archive->entries[1].flags, 0x03u);
    DatStream* a = dfile_fopen(archive, "a.txt", "rb");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(read_by_char(a), "hi!");
    DatStream* b = dfile_fopen(archive, "dir\\b.txt", "rt");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(read_by_char(b), "A\nB\rC\r");
    // Both streams are still open; closing the archive takes care of them.
    dfile_close(archive);
}

TEST(DfileOpen, RefusesMalformedTrailersAndDirectories) {
    struct Case {
        const char* label;
        size_t keep;  // bytes of the hand-written archive kept (SIZE_MAX: all)
        size_t at;    // where a 32-bit value is patched in (SIZE_MAX: nowhere)
        uint32_t value;
    };
    const size_t none = SIZE_MAX;
    // The right values are 52 for the directory and 78 for the total. A directory of 71 bytes
    // would start at 78 - 8 - 71 = -1, and one of 3 cannot even hold its 4-byte count. 0xFFFFFFF8
    // plus the 8 trailer bytes wraps to 0 in 32 bits, so a sum kept in 32 bits would let it pass.
    const Case cases[] = {
        {"empty file", 0, none, 0},
        {"shorter than the trailer", 7, none, 0},
        {"directory size 0", none, kHandDirSize, 0},
        {"directory smaller than its entry count", none, kHandDirSize, 3},
        {"directory starts before the file", none, kHandDirSize, 71},
        {"directory size near 4 GiB", none, kHandDirSize, 0xFFFFFFF8u},
        {"archive larger than its file", none, kHandTotalSize, 79},
        {"archive size near 4 GiB", none, kHandTotalSize, 0xFFFFFFFFu},
        {"more entries than the directory holds", none, kHandCount, 3},
        {"entry count near 4 Gi", none, kHandCount, 0xFFFFFFFFu},
        {"name length 0", none, kHandRecord1, 0},
        {"name runs past the directory", none, kHandRecord2, 23},
        {"name length near 4 GiB", none, kHandRecord2, 0xFFFFFFFFu},
        {"record's fields run into the trailer", none, kHandRecord2, 10},
        {"name fills the rest of the directory", none, kHandRecord2, 22},
        // The entries' bytes lie between the base and the directory.
        {"stored entry runs into the directory", none, kHandRecord1 + 10, 19},
        {"compressed entry runs into the directory", none, kHandRecord2 + 18, 16},
        {"entry starts past the file", none, kHandRecord2 + 22, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Record 2's name starts at 48 and the directory ends at 70, which leaves 22 bytes for the
        // name and the 13 bytes of fields after it. A length of 9 fits exactly, 10 is one too
        // many, 22 leaves nothing for the fields and 23 passes the end.
        Bytes bytes = hand_archive();
        if (c.keep != none) bytes.resize(c.keep);
        // The patched sizes differ by kind: a stored entry is measured by its unpacked size, a
        // compressed one by its packed size. The directory starts at 18, so 19 bytes from offset 0
        // and 16 bytes from offset 3 each end one byte too late.
        if (c.at != none) put_u32(bytes, c.at, c.value);
        write_bytes("bad.dat", bytes);
        DatArchive* archive = dfile_open("bad.dat");
        EXPECT_EQ(archive, nullptr) << c.label;
        EXPECT_EQ(dfile_open_error(), kDatOpenDamaged) << c.label;
        // An archive that opened against expectation is closed, so that the remaining rows still
        // run.
        if (archive != nullptr) dfile_close(archive);
    }
    // Data cut out from before the directory, the trailer made to agree:
    // dir\b.txt now runs into the directory.
    Bytes cut = hand_archive();
    // Leaves 75 bytes, and the total-size field moves from 74 to 71. The directory now starts at
    // 75 - 8 - 52 = 15, while dir\b.txt still claims bytes 3 to 18.
    cut.erase(cut.begin(), cut.begin() + 3);
    put_u32(cut, kHandTotalSize - 3, uint32_t(cut.size()));
    write_bytes("cut.dat", cut);
    EXPECT_EQ(dfile_open("cut.dat"), nullptr);
    EXPECT_EQ(dfile_open_error(), kDatOpenDamaged);
    // Only an archive that is not there is missing.
    EXPECT_EQ(dfile_open("no such.dat"), nullptr);
    EXPECT_EQ(dfile_open_error(), kDatOpenMissing);
    write_bytes("good.dat", hand_archive());
    DatArchive* archive = dfile_open("good.dat");
    ASSERT_NE(archive, nullptr);
    // The failed opens above left another code behind; a successful open has to reset it.
    EXPECT_EQ(dfile_open_error(), kDatOpenOk);
    dfile_close(archive);
}

TEST(DfileOpen, AnEntryMayEndRightAtTheDirectory) {
    Bytes bytes = hand_archive();
    put_u32(bytes, kHandRecord1 + 10, 18);  // a.txt takes every data byte
    write_bytes("edge.dat", bytes);
    DatArchive* archive = dfile_open("edge.dat");
    ASSERT_NE(archive, nullptr);
    // One byte less than the size refused as running into the directory. The entry now also covers
    // the bytes of dir\b.txt: entries may overlap, and only the limits are checked.
    EXPECT_EQ(archive->entries[0].unpacked_size, 18u);
    dfile_close(archive);
}

TEST(DfileOpen, AcceptsAnEmptyDirectoryAndSlackAfterTheRecords) {
    // N = 0, D = 4, T = 12.
    write_bytes("empty.dat", {0, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0});
    DatArchive* archive = dfile_open("empty.dat");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->entry_count, 0u);
    EXPECT_EQ(dfile_find_entry(archive, "a"), nullptr);
    // A search that finds nothing must still leave the state usable, because dfile_find_next is
    // called on it right after.
    DatFindState find;
    EXPECT_EQ(dfile_find_first(archive, &find, "*"), 0);
    EXPECT_EQ(dfile_find_next(archive, &find), 0);
    dfile_close(archive);

    // One entry fewer than the directory has room for: the last record is
    // ignored, the directory is not refused.
    Bytes bytes = hand_archive();
    // The directory size still covers both records, so 26 bytes remain after the one that is
    // counted.
    put_u32(bytes, kHandCount, 1);
    write_bytes("slack.dat", bytes);
    archive = dfile_open("slack.dat");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->entry_count, 1u);
    EXPECT_NE(dfile_find_entry(archive, "a.txt"), nullptr);
    dfile_close(archive);
}

TEST(DfileOpen, AllocationFailuresLeaveNothingBehind) {
    write_bytes("hand.dat", hand_archive());
    int failures = 0;
    // Lets one more allocation through in each round before one fails, so each allocation of the
    // open is the failing one once. 50 is only a bound; the loop ends at the first open that
    // succeeds.
    for (int succeed = 0; succeed < 50; ++succeed) {
        plat_test_fail_heap(succeed, 1);
        DatArchive* archive = dfile_open("hand.dat");
        // Switched off straight after the call under test, so that the checks and the clean-up do
        // not meet a failure meant for it.
        plat_test_fail_heap(0, 0);
        if (archive == nullptr) {
            // Memory that ran out is no damage of the archive's.
            EXPECT_EQ(dfile_open_error(), kDatOpenNoMemory) << succeed;
            ++failures;
            continue;
        }
        // Every allocation of the open was passed: streams can fail in turn.
        for (int stream_succeed = 0; stream_succeed < 10; ++stream_succeed) {
            plat_test_fail_heap(stream_succeed, 1);
            DatStream* stream = dfile_fopen(archive, "dir\\b.txt", "rb");
            plat_test_fail_heap(0, 0);
            if (stream == nullptr) {
                // A stream that could not be completed must not remain in the archive's list, or
                // closing the archive would reach it.
                EXPECT_EQ(archive->streams, nullptr);
                continue;
            }
            // Shows that the archive still works after the stream opens that failed on it.
            EXPECT_EQ(read_block(stream, 7), bytes_of("A\r\nB\rC\r"));
            dfile_fclose(stream);
            break;
        }
        dfile_close(archive);
        break;
    }
    // Archive, entry array, directory block, two names and the path.
    EXPECT_EQ(failures, 6);
}

TEST(DfileWriter, SortsTheDirectoryAsLookupsNeedIt) {
    // Handed over unsorted and in mixed case; the builder has to bring them into the order that
    // lookups use.
    const char* names[] = {"b", "A", "a_", "ab", "Z", "[", "ART\\X", "art\\w", "\xe9"};
    std::vector<DatPackEntry> entries;
    for (const char* name : names) entries.push_back(datpack_stored(name, bytes_of(name)));
    DatArchive* archive = open_built(entries);
    ASSERT_NE(archive, nullptr);
    // Folded, "Z" is "z" and comes after "b" and "[" (0x5B) comes before the
    // letters; a name that begins another comes first.
    const char* expected[] = {"[", "A", "a_", "ab", "art\\w", "ART\\X", "b", "Z", "\xe9"};
    ASSERT_EQ(archive->entry_count, std::size(expected));
    // The order shows the folding and the comparison. "a_" comes before "ab" because "_" (0x5F) is
    // below the lower-case "b" (0x62); folded to upper case it would come after. The byte 0xE9
    // comes last, so bytes are compared as unsigned.
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_STREQ(archive->entries[i].name, expected[i]) << i;
    }
    dfile_close(archive);

    Bytes out;
    // Names that differ only in case would be one and the same to a lookup, so the builder refuses
    // the pair. An empty name is refused as well, matching the opener, which rejects a name length
    // of 0.
    EXPECT_FALSE(datpack_build({datpack_stored("Name", {}), datpack_stored("NAME", {})}, {}, &out));
    EXPECT_FALSE(datpack_build({datpack_stored("", {})}, {}, &out));
}

TEST(DfileLookup, FoldsTheCaseOfLettersAndNothingElse) {
    write_bytes("hand.dat", hand_archive());
    DatArchive* archive = dfile_open("hand.dat");
    ASSERT_NE(archive, nullptr);
    struct Case {
        const char* name;
        int index;  // -1: not found
    };
    // Beyond letter case the name must match byte for byte: a slash is no backslash, ".\" is not
    // removed, and neither a shorter name nor a trailing space is forgiven.
    const Case cases[] = {
        {"a.txt", 0},      {"A.TXT", 0},     {"DIR\\B.TXT", 1}, {"Dir\\b.Txt", 1},
        {"dir/b.txt", -1}, {"a.tx", -1},     {"a.txt ", -1},    {"b.txt", -1},
        {"", -1},          {".\\a.txt", -1}, {"dir\\", -1},
    };
    for (const Case& c : cases) {
        DatEntry* entry = dfile_find_entry(archive, c.name);
        DatEntry* expected = c.index < 0 ? nullptr : &archive->entries[c.index];
        // Compares pointers: a lookup returns the entry inside the archive's own array, so the
        // result is of no use once the archive is closed.
        EXPECT_EQ(entry, expected) << '"' << c.name << '"';
    }
    dfile_close(archive);
}

TEST(DfileLookup, FindsEveryNameOfALargeDirectory) {
    std::vector<DatPackEntry> entries;
    for (int i = 0; i < 500; ++i) {
        char name[32];
        // i % 7 spreads neighbouring numbers over seven folders, so the names are not added in
        // sorted order.
        std::snprintf(name, sizeof name, "Dir%d\\File%03d.Dat", i % 7, i);
        entries.push_back(datpack_stored(name, bytes_of(name)));
    }
    DatArchive* archive = open_built(entries);
    ASSERT_NE(archive, nullptr);
    for (const DatPackEntry& e : entries) {
        std::string upper = e.name;
        // The cast matters because toupper is undefined for negative values other than EOF, and
        // char may be signed.
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        DatEntry* found = dfile_find_entry(archive, upper.c_str());
        ASSERT_NE(found, nullptr) << e.name;
        // Found by its upper-case form, the entry still gives its name as it was written.
        EXPECT_EQ(std::string(found->name), e.name);
    }
    // Lacks only the final "t" of a name that exists, so a comparison that stops at the shorter
    // length would wrongly find it.
    EXPECT_EQ(dfile_find_entry(archive, "Dir0\\File000.Da"), nullptr);
    dfile_close(archive);
}

TEST(DfileFind, WalksTheDirectoryWithWildcardPatterns) {
    const char* names[] = {"ART\\CRITTERS\\HMJMPSAA.FRM", "art\\intrface\\iface.frm", "readme.txt",
                           "text\\english\\game\\misc.msg", "x.frm"};
    std::vector<DatPackEntry> entries;
    for (const char* name : names) entries.push_back(datpack_stored(name, {}));
    DatArchive* archive = open_built(entries);
    ASSERT_NE(archive, nullptr);
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
    };
    // A leading "!" turns the pattern round, so "!*.frm" gives the names that do not end in .frm.
    // Matches come in directory order, which is why the expected lists are sorted by folded name.
    // A malformed pattern finds nothing.
    const Case cases[] = {
        {"*.frm", {"ART\\CRITTERS\\HMJMPSAA.FRM", "art\\intrface\\iface.frm", "x.frm"}},
        {"art\\*", {"ART\\CRITTERS\\HMJMPSAA.FRM", "art\\intrface\\iface.frm"}},
        {"!*.frm", {"readme.txt", "text\\english\\game\\misc.msg"}},
        {"?.FRM", {"x.frm"}},
        {"*.sav", {}},
        {"*`", {}},  // malformed
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        DatFindState find;
        // The find state carries the pattern and the index, so dfile_find_next needs nothing else
        // to go on from the last match.
        for (int more = dfile_find_first(archive, &find, c.pattern); more;
             more = dfile_find_next(archive, &find)) {
            got.push_back(find.name);
            EXPECT_STREQ(find.pattern, c.pattern);
            EXPECT_STREQ(archive->entries[find.index].name, find.name);
        }
        // Asking again after the end keeps answering 0 and does not start over.
        EXPECT_EQ(dfile_find_next(archive, &find), 0) << c.pattern;
        EXPECT_EQ(dfile_find_close(archive, &find), 1);
        EXPECT_EQ(got, c.expected) << c.pattern;
    }
    dfile_close(archive);
}

TEST(DfileFind, NeverOverrunsTheFindBuffers) {
    // One character below kPlatMaxPath, so that name and terminator just fill a buffer of that
    // size. The next name is one character longer.
    std::string fits(kPlatMaxPath - 1, 'a');
    std::string too_long(kPlatMaxPath, 'b');
    DatArchive* archive = open_built(
        {datpack_stored(fits, {}), datpack_stored(too_long, {}), datpack_stored("c", {})});
    ASSERT_NE(archive, nullptr);
    DatFindState find;
    std::vector<std::string> got;
    for (int more = dfile_find_first(archive, &find, "*"); more;
         more = dfile_find_next(archive, &find)) {
        got.push_back(find.name);
    }
    // A name that cannot be handed on whole is passed over.
    EXPECT_EQ(got, (std::vector<std::string>{fits, "c"}));
    // So is a pattern that does not fit: cut short it would match other names.
    std::string long_pattern = std::string(kPlatMaxPath - 1, '?') + "*";
    // Without its last character the pattern would be kPlatMaxPath - 1 question marks, which match
    // the long "a" name. The 0 shows that it was refused and not shortened.
    EXPECT_EQ(dfile_find_first(archive, &find, long_pattern.c_str()), 0);
    EXPECT_EQ(dfile_find_next(archive, &find), 0);
    // The longest pattern that fits still works.
    EXPECT_EQ(dfile_find_first(archive, &find, fits.c_str()), 1);
    EXPECT_EQ(std::string(find.name), fits);
    dfile_close(archive);
}

TEST(DfileFopen, RefusesUnknownNamesAndWritingModes) {
    write_bytes("hand.dat", hand_archive());
    DatArchive* archive = dfile_open("hand.dat");
    ASSERT_NE(archive, nullptr);
    struct Case {
        const char* name;
        const char* mode;
    };
    // An empty mode is not taken as reading, and no mode that writes is accepted even though the
    // entry exists.
    const Case cases[] = {
        {"missing.txt", "rb"}, {"a.txt", "wb"}, {"a.txt", "a"}, {"a.txt", ""}, {"a/txt", "r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dfile_fopen(archive, c.name, c.mode), nullptr) << c.name << " " << c.mode;
        EXPECT_EQ(archive->streams, nullptr);
    }
    // The archive file itself has gone: no stream is left behind.
    ASSERT_EQ(plat_remove("hand.dat"), 0);
    // Opening a stream needs the archive file on disk again; the directory held in memory is not
    // enough. The lookup still succeeds, and the failure comes after it.
    EXPECT_EQ(dfile_fopen(archive, "a.txt", "r"), nullptr);
    EXPECT_EQ(dfile_fopen(archive, "dir\\b.txt", "r"), nullptr);
    EXPECT_EQ(archive->streams, nullptr);
    dfile_close(archive);
}

TEST(DfileStream, TextModeFoldsCrLfForStoredAndCompressedEntries) {
    const Bytes data = bytes_of("A\r\nB\rC\r");
    // Three sources of the same seven bytes: stored, deflated by the builder, and a ready-made
    // zlib stream. The last one has to be given its unpacked size, 7, by hand.
    DatArchive* archive =
        open_built({datpack_stored("stored", data), datpack_deflated("deflated", data),
                    datpack_prepacked("python", fixture("crlf.zlib"), 7)});
    ASSERT_NE(archive, nullptr);
    for (const char* name : {"stored", "deflated", "python"}) {
        SCOPED_TRACE(name);
        DatStream* text = dfile_fopen(archive, name, "rt");
        ASSERT_NE(text, nullptr);
        // Only a CR directly before an LF is dropped. The CR between B and C and the one at the
        // very end both stay.
        EXPECT_EQ(read_by_char(text), "A\nB\rC\r");
        // The position counts bytes of the entry and not characters delivered: six characters came
        // out, but seven bytes were used.
        EXPECT_EQ(dfile_ftell(text), 7);
        EXPECT_NE(dfile_feof(text), 0);

        // Lines come out folded too, and the end is not a flag for fgets.
        dfile_rewind(text);
        char line[16];
        ASSERT_NE(dfile_fgets(line, sizeof line, text), nullptr);
        EXPECT_STREQ(line, "A\n");
        ASSERT_NE(dfile_fgets(line, sizeof line, text), nullptr);
        // A lone CR does not end a line, so the rest of the entry comes as one line without an LF.
        EXPECT_STREQ(line, "B\rC\r");
        EXPECT_EQ(dfile_fgets(line, sizeof line, text), nullptr);
        // dfile_fgets returned null at the end without setting the flag, while dfile_fgetc above
        // did set it. A loop over lines must test the result and not dfile_feof.
        EXPECT_EQ(dfile_feof(text), 0);
        dfile_fclose(text);

        for (const char* binary_mode : {"r", "rb"}) {
            DatStream* binary = dfile_fopen(archive, name, binary_mode);
            ASSERT_NE(binary, nullptr);
            EXPECT_EQ(read_by_char(binary), "A\r\nB\rC\r") << binary_mode;
            dfile_fclose(binary);
        }
    }
    dfile_close(archive);
}

TEST(DfileStream, TextModeSeekKeepsTheByteAfterACr) {
    // Landing just after a CR that is not followed by LF: the byte that the
    // CR check read ahead is the one at the target.
    const Bytes data = bytes_of("ab\rcd\r\nef");
    for (const Packing& p : kPackings) {
        SCOPED_TRACE(p.label);
        DatArchive* archive = open_built({p.make("t", data)});
        ASSERT_NE(archive, nullptr);
        DatStream* s = dfile_fopen(archive, "t", "rt");
        ASSERT_NE(s, nullptr);
        // The CR is byte 2 and "c" is byte 3. To judge the CR, the reader has to look at "c",
        // which must still be there to read after the seek.
        ASSERT_EQ(dfile_fseek(s, 3, kPlatSeekSet), 0);
        EXPECT_EQ(dfile_ftell(s), 3);
        EXPECT_EQ(dfile_fgetc(s), 'c');

        // And back again while such a byte is held.
        ASSERT_EQ(dfile_fseek(s, 0, kPlatSeekSet), 0);
        EXPECT_EQ(dfile_fgetc(s), 'a');
        EXPECT_EQ(dfile_fgetc(s), 'b');
        EXPECT_EQ(dfile_fgetc(s), '\r');
        // Reading the CR left "c" held back. If the seek kept it, "c" would come out before "b".
        ASSERT_EQ(dfile_fseek(s, 1, kPlatSeekSet), 0);
        EXPECT_EQ(read_by_char(s), "b\rcd\nef");
        // Nine bytes passed for eight characters, because the one CR LF pair counts as two.
        EXPECT_EQ(dfile_ftell(s), 9);
        dfile_fclose(s);
        dfile_close(archive);
    }
}

TEST(DfileStream, TextModeSeekCountsBytesAlikeForStoredAndCompressedEntries) {
    // The hand-written archive's compressed entry is A CR LF B CR C CR; a
    // target between the CR and its LF is the LF for both kinds of entry.
    write_bytes("hand.dat", hand_archive());
    DatArchive* hand = dfile_open("hand.dat");
    ASSERT_NE(hand, nullptr);
    DatStream* s = dfile_fopen(hand, "dir\\b.txt", "rt");
    ASSERT_NE(s, nullptr);
    // Byte 1 is the CR and byte 2 its LF. Landing on the LF gives a line break by itself, and the
    // CR before it plays no part.
    ASSERT_EQ(dfile_fseek(s, 2, kPlatSeekSet), 0);
    EXPECT_EQ(dfile_ftell(s), 2);
    EXPECT_EQ(read_by_char(s), "\nB\rC\r");
    dfile_fclose(s);
    dfile_close(hand);

    // Every target, reached from the start and from a byte held back after a
    // CR, gives the same position and the same rest for both.
    const Bytes data = bytes_of("A\r\nB\rC\r\r\nD");
    // The ten bytes include a CR before a CR LF pair, at 6 to 8, so targets fall before, inside
    // and after a pair and on lone CRs.
    for (long target = 0; target < long(data.size()); ++target) {
        for (bool from_held : {false, true}) {
            SCOPED_TRACE(testing::Message() << "target " << target << (from_held ? " held" : ""));
            std::string rest[2];
            long told[2];
            for (int i = 0; i < 2; ++i) {
                // Round 0 gives the stored entry's result, which serves as the reference for the
                // compressed entry in round 1.
                DatArchive* archive = open_built({kPackings[i].make("t", data)});
                ASSERT_NE(archive, nullptr);
                DatStream* t = dfile_fopen(archive, "t", "rt");
                ASSERT_NE(t, nullptr);
                if (from_held) {
                    // Reading A, the folded LF, B and the CR before C leaves C held back.
                    for (int n = 0; n < 4; ++n) ASSERT_NE(dfile_fgetc(t), -1);
                }
                ASSERT_EQ(dfile_fseek(t, target, kPlatSeekSet), 0);
                told[i] = dfile_ftell(t);
                rest[i] = read_by_char(t);
                dfile_fclose(t);
                dfile_close(archive);
            }
            EXPECT_EQ(told[0], target);
            EXPECT_EQ(told[1], target);
            EXPECT_EQ(rest[1], rest[0]);
        }
    }
}

// A compressed entry whose zlib stream pigz made at test time from a text
// of CR LF lines: sought in text mode to every offset, it lands where the
// stored entry lands and reads the same rest, a target between a CR and its
// LF included.
TEST(DfileStream, TextModeSeeksOnAnEntryPigzCompressedLandWhereTheStoredOnesDo) {
    // The test depends on a program outside the build, so its absence skips the test and does not
    // fail it.
    if (std::system("command -v pigz >/dev/null 2>&1") != 0) GTEST_SKIP() << "pigz is not installed";
    std::string text;
    uint32_t x = 1;
    for (int i = 0; i < 600; ++i) {
        // The product wraps at 32 bits, and the fixed seed gives the same text on each run. The
        // scattered digits compress poorly, which helps to make the stream long enough for the
        // check below.
        x = x * 1103515245u + 12345u;
        text += std::to_string(i) + " " + std::to_string(x >> 8) + (i % 7 == 0 ? "\r" : "\r\n");
        if (i % 11 == 0) text += "\r\r\n";
    }
    const Bytes data = bytes_of(text);
    write_bytes("text", data);
    // Deflate blocks of the stream land in several of the reader's 1024-byte reads.
    ASSERT_EQ(std::system("pigz -z -9 -c text > text.zz"), 0);
    const Bytes stream = read_host_file("text.zz");
    // A precondition and not a result: a shorter stream would fit into one read of the reader and
    // would not test what happens between reads.
    ASSERT_GT(stream.size(), 1024u);
    DatArchive* archive =
        open_built({datpack_stored("stored", data), datpack_prepacked("pigz", stream, uint32_t(data.size()))});
    ASSERT_NE(archive, nullptr);
    DatStream* whole = dfile_fopen(archive, "pigz", "rb");
    ASSERT_NE(whole, nullptr);
    // Asks for one byte more than the text has, so surplus output would show as well as missing
    // output.
    EXPECT_EQ(read_block(whole, data.size() + 1), data) << "what pigz compressed";
    dfile_fclose(whole);
    DatStream* s[2] = {dfile_fopen(archive, "stored", "rt"), dfile_fopen(archive, "pigz", "rt")};
    ASSERT_NE(s[0], nullptr);
    ASSERT_NE(s[1], nullptr);
    // Both streams stay open throughout, so each seek starts where the last reads ended. Below 40
    // the target moves by 1 after at least six bytes were read, which makes the seeks go backward;
    // after that, steps of 37 make them go forward.
    for (long target = 0; target < long(data.size()); target += (target < 40 ? 1 : 37)) {
        SCOPED_TRACE(testing::Message() << "target " << target);
        std::string rest[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_EQ(dfile_fseek(s[i], target, kPlatSeekSet), 0);
            EXPECT_EQ(dfile_ftell(s[i]), target);
            // A read past the end gives -1, which is stored as a char like the others, so the
            // place where the two streams end is compared too.
            for (int n = 0; n < 6; ++n) rest[i] += char(dfile_fgetc(s[i]));
        }
        EXPECT_EQ(rest[1], rest[0]);
    }
    dfile_fclose(s[0]);
    dfile_fclose(s[1]);
    dfile_close(archive);
}

TEST(DfileStream, BlockReadAtTheEndDeliversWhatIsLeftAndSetsEndOfFile) {
    const Bytes data = bytes_of("0123456789abcdef");
    for (const Packing& p : kPackings) {
        SCOPED_TRACE(p.label);
        DatArchive* archive = open_built({p.make("e", data)});
        ASSERT_NE(archive, nullptr);
        DatStream* s = dfile_fopen(archive, "e", "rb");
        ASSERT_NE(s, nullptr);
        // 16 - 4 = 12, so only "cdef" is left when ten bytes are asked for. The short read sets
        // end of file but no error.
        ASSERT_EQ(dfile_fseek(s, -4, kPlatSeekEnd), 0);
        char buffer[10] = {};
        EXPECT_EQ(dfile_fread(buffer, 1, 10, s), 4u);
        EXPECT_EQ(std::string(buffer, 4), "cdef");
        EXPECT_NE(dfile_feof(s), 0);
        EXPECT_EQ(dfile_ferror(s), 0);
        EXPECT_EQ(dfile_fread(buffer, 1, 10, s), 0u);
        EXPECT_EQ(dfile_fgetc(s), -1);

        // Whole items only; a part item is delivered but not counted.
        dfile_rewind(s);
        EXPECT_EQ(dfile_feof(s), 0);
        ASSERT_EQ(dfile_fseek(s, 10, kPlatSeekSet), 0);
        char items[3][4];
        // From byte 10 six bytes are left: one whole item "abcd" and two bytes of a second. The
        // count is 1, yet "ef" is in the buffer, so a caller who goes by the count alone does not
        // notice it.
        EXPECT_EQ(dfile_fread(items, 4, 3, s), 1u);
        EXPECT_EQ(std::string(items[0], 4), "abcd");
        EXPECT_EQ(std::string(items[1], 2), "ef");

        // Sizes whose product overflows ask for more than any entry holds.
        dfile_rewind(s);
        // A request for no bytes returns 0 without marking the end, even though a 0 elsewhere
        // means that nothing was left.
        EXPECT_EQ(dfile_fread(buffer, 1, 0, s), 0u);
        EXPECT_EQ(dfile_feof(s), 0);
        EXPECT_EQ(dfile_fread(buffer, 0, 5, s), 0u);
        char all[16];
        // With a 64-bit size_t, SIZE_MAX / 2 + 2 is 2^63 + 1, and twice that wraps to 2. Treated
        // as larger than the entry instead, the request delivers all 16 bytes, counts no whole
        // item and sets end of file.
        EXPECT_EQ(dfile_fread(all, SIZE_MAX / 2 + 2, 2, s), 0u);
        EXPECT_NE(dfile_feof(s), 0);
        EXPECT_EQ(std::string(all, 16), "0123456789abcdef");
        dfile_fclose(s);
        dfile_close(archive);
    }
}

TEST(DfileStream, SeeksStayInsideTheEntry) {
    const Bytes data = bytes_of("0123456789");
    struct Case {
        long offset;
        int origin;
        int result;
        long position;  // after the seek, starting from position 4
    };
    // The entry has ten bytes and each row starts at 4. Valid targets are 0 to 9; unlike with C's
    // fseek, the position just past the last byte is refused. From 4, -4 gives 0 and passes, while
    // -5 gives -1 and fails. A refused seek leaves the position at 4. The wide offsets assume a
    // 64-bit long: cut to 32 bits, 0x100000002 would become a valid 2.
    const Case cases[] = {
        {0, kPlatSeekEnd, 1, 4},
        {-1, kPlatSeekEnd, 0, 9},
        {9, kPlatSeekSet, 0, 9},
        {10, kPlatSeekSet, 1, 4},
        {-1, kPlatSeekSet, 1, 4},
        {-5, kPlatSeekCur, 1, 4},
        {-4, kPlatSeekCur, 0, 0},
        {-2, kPlatSeekCur, 0, 2},
        {5, kPlatSeekCur, 0, 9},
        {6, kPlatSeekCur, 1, 4},
        {0, kPlatSeekCur, 0, 4},
        {-11, kPlatSeekEnd, 1, 4},
        {-10, kPlatSeekEnd, 0, 0},
        {2, 3, 1, 4},
        // Offsets that a 32-bit wrap would bring back into the entry.
        {0x100000002L, kPlatSeekSet, 1, 4},
        {0xFFFFFFFEL, kPlatSeekCur, 1, 4},
        {-0x100000000L + 1, kPlatSeekEnd, 1, 4},
    };
    for (const Packing& p : kPackings) {
        DatArchive* archive = open_built({p.make("s", data), p.make("empty", {})});
        ASSERT_NE(archive, nullptr);
        for (const Case& c : cases) {
            DatStream* s = dfile_fopen(archive, "s", "rb");
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(dfile_fseek(s, 4, kPlatSeekSet), 0);
            EXPECT_EQ(dfile_fseek(s, c.offset, c.origin), c.result)
                << p.label << " offset " << c.offset << " origin " << c.origin;
            EXPECT_EQ(dfile_ftell(s), c.position) << p.label << " offset " << c.offset;
            // The digit at each position equals the position, so this shows that the data moved
            // along with the number that dfile_ftell reports.
            EXPECT_EQ(dfile_fgetc(s), '0' + c.position) << p.label << " offset " << c.offset;
            dfile_fclose(s);
        }
        DatStream* empty = dfile_fopen(archive, "empty", "rb");
        ASSERT_NE(empty, nullptr);
        // An entry without bytes has no valid position, so even a seek to 0 is refused.
        EXPECT_EQ(dfile_fseek(empty, 0, kPlatSeekSet), 1) << p.label;
        EXPECT_EQ(dfile_fgetc(empty), -1);
        dfile_fclose(empty);
        dfile_close(archive);
    }
}

TEST(DfileStream, TextModeAllowsOnlyAbsoluteSeeksAndSeeksByZero) {
    DatArchive* archive = open_built({datpack_stored("t", bytes_of("0123456789"))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "t", "rt");
    ASSERT_NE(s, nullptr);
    // In text mode a seek from the current position or from the end is refused unless its offset
    // is 0, even where the target would lie inside the entry. The refusals leave the position at
    // 0.
    EXPECT_EQ(dfile_fseek(s, 5, kPlatSeekCur), 1);
    EXPECT_EQ(dfile_fseek(s, -5, kPlatSeekEnd), 1);
    EXPECT_EQ(dfile_ftell(s), 0);
    EXPECT_EQ(dfile_fseek(s, 5, kPlatSeekSet), 0);
    EXPECT_EQ(dfile_fseek(s, 0, kPlatSeekCur), 0);
    EXPECT_EQ(dfile_ftell(s), 5);
    EXPECT_EQ(dfile_fgetc(s), '5');
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, OneBytePushBackLeavesThePositionAlone) {
    const Bytes data = bytes_of("0123456789abc");
    for (const Packing& p : kPackings) {
        SCOPED_TRACE(p.label);
        DatArchive* archive = open_built({p.make("p", data)});
        ASSERT_NE(archive, nullptr);
        DatStream* s = dfile_fopen(archive, "p", "rb");
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(dfile_fseek(s, 7, kPlatSeekSet), 0);
        EXPECT_EQ(dfile_ungetc('X', s), 'X');
        // Unlike C's ungetc, pushing back does not step the position back, and reading the held
        // byte does not advance it.
        EXPECT_EQ(dfile_ftell(s), 7);
        EXPECT_EQ(dfile_fgetc(s), 'X');
        EXPECT_EQ(dfile_ftell(s), 7);

        EXPECT_EQ(dfile_ungetc(0x159, s), 0x59);  // the low 8 bits
        EXPECT_EQ(dfile_ungetc('Z', s), -1);      // only one byte is held
        char buffer[3];
        // The held byte comes first, then "7" and "8" from the entry. Only those two move the
        // position, from 7 to 9.
        EXPECT_EQ(dfile_fread(buffer, 1, 3, s), 3u);
        // Split into two literals because a hex escape takes in all the hex digits that follow, so
        // "\x5978" would be read as one number.
        EXPECT_EQ(std::string(buffer, 3),
                  "\x59"
                  "78");
        EXPECT_EQ(dfile_ftell(s), 9);
        // -1 is the end marker and not a byte, so it cannot be pushed back although no byte is
        // held at this point.
        EXPECT_EQ(dfile_ungetc(-1, s), -1);

        // Push-back undoes the end of file, and counts in what a block read
        // can deliver.
        ASSERT_EQ(dfile_fseek(s, -1, kPlatSeekEnd), 0);
        EXPECT_EQ(dfile_fgetc(s), 'c');
        EXPECT_EQ(dfile_fgetc(s), -1);
        EXPECT_NE(dfile_feof(s), 0);
        EXPECT_EQ(dfile_ungetc('c', s), 'c');
        EXPECT_EQ(dfile_feof(s), 0);
        // Only the held byte is left to deliver. The read then meets the end and sets the flag
        // that the push-back had cleared.
        EXPECT_EQ(dfile_fread(buffer, 1, 3, s), 1u);
        EXPECT_EQ(buffer[0], 'c');
        EXPECT_NE(dfile_feof(s), 0);

        // A successful seek drops the held byte.
        ASSERT_EQ(dfile_fseek(s, 2, kPlatSeekSet), 0);
        EXPECT_EQ(dfile_ungetc('Q', s), 'Q');
        // Even a seek by 0 drops the held byte, so the next read gives the entry's own "2" and not
        // "Q".
        ASSERT_EQ(dfile_fseek(s, 0, kPlatSeekCur), 0);
        EXPECT_EQ(dfile_fgetc(s), '2');
        dfile_fclose(s);
        dfile_close(archive);
    }
}

TEST(DfileStream, LinesAreCutToTheBufferAndStartWithAHeldByte) {
    DatArchive* archive = open_built({datpack_stored("l", bytes_of("one\ntwo three\nx"))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "l", "r");
    ASSERT_NE(s, nullptr);
    char line[8];
    ASSERT_NE(dfile_fgets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "one\n");
    // Room for 5 means four characters and the terminator, so the line stops after "two " and the
    // rest waits for the next call.
    ASSERT_NE(dfile_fgets(line, 5, s), nullptr);
    EXPECT_STREQ(line, "two ");
    EXPECT_EQ(dfile_ungetc('T', s), 'T');
    ASSERT_NE(dfile_fgets(line, sizeof line, s), nullptr);
    // The held "T" takes the place of no other byte. With it the line has seven characters, which
    // together with the terminator fill the eight bytes exactly.
    EXPECT_STREQ(line, "Tthree\n");
    // A held LF is a whole line.
    EXPECT_EQ(dfile_ungetc('\n', s), '\n');
    ASSERT_NE(dfile_fgets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "\n");
    // No room for a byte and its terminator: nothing is taken.
    EXPECT_EQ(dfile_ungetc('y', s), 'y');
    std::memset(line, '#', sizeof line);
    // Both refused calls must leave the buffer and the held "y" alone; the next full-size call
    // still begins with it.
    EXPECT_EQ(dfile_fgets(line, 1, s), nullptr);
    EXPECT_EQ(dfile_fgets(line, 0, s), nullptr);
    EXPECT_EQ(line[0], '#');
    EXPECT_EQ(line[1], '#');
    ASSERT_NE(dfile_fgets(line, sizeof line, s), nullptr);
    // The entry ends without an LF, so the last line is simply what was left. Only the call after
    // it returns null.
    EXPECT_STREQ(line, "yx");
    EXPECT_EQ(dfile_fgets(line, sizeof line, s), nullptr);
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, CompressedEntriesSeekBackwardAndForward) {
    const Bytes data = noise();
    DatArchive* archive = open_built({datpack_prepacked("noise", fixture("noise.zlib"), 3000)});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "noise", "rb");
    ASSERT_NE(s, nullptr);
    // Moves far into the stream first, so that the first step, to 100, goes backward. A zlib
    // stream inflates only forward, and going back means inflating again from its start.
    EXPECT_EQ(read_block(s, 2000), Bytes(data.begin(), data.begin() + 2000));
    struct Step {
        long offset;
        int origin;
        size_t at;  // the position that follows
    };
    // Each step reads up to 50 bytes, and the next relative seek counts from there: 2500 + 50 -
    // 1000 = 1550, and 1 + 50 + 0 = 51.
    const Step steps[] = {
        {100, kPlatSeekSet, 100}, {2500, kPlatSeekSet, 2500}, {-1000, kPlatSeekCur, 1550},
        {-1, kPlatSeekEnd, 2999}, {1, kPlatSeekSet, 1},       {0, kPlatSeekCur, 51},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(dfile_fseek(s, step.offset, step.origin), 0) << step.offset;
        EXPECT_EQ(size_t(dfile_ftell(s)), step.at);
        // At 2999 a single byte is left, so the expected block is cut to what the entry still
        // holds.
        size_t n = std::min<size_t>(50, data.size() - step.at);
        EXPECT_EQ(read_block(s, n), Bytes(data.begin() + step.at, data.begin() + step.at + n))
            << "after a seek to " << step.at;
    }
    PlatFilePos pos;
    ASSERT_EQ(dfile_fseek(s, 1234, kPlatSeekSet), 0);
    EXPECT_EQ(dfile_fgetpos(s, &pos), 0);
    EXPECT_EQ(pos, 1234);
    // Moves on to 1244, so that restoring the saved position has something to undo.
    EXPECT_EQ(read_block(s, 10).size(), 10u);
    EXPECT_EQ(dfile_fsetpos(s, &pos), 0);
    EXPECT_EQ(dfile_fgetc(s), data[1234]);
    // Equal to the entry's size, and refused just as dfile_fseek refuses a target past the last
    // byte.
    const PlatFilePos past = 3000;
    EXPECT_EQ(dfile_fsetpos(s, &past), 1);
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, WrongChecksumStillReadsCompletely) {
    const std::string text = "The checksum of this stream is wrong.\n";
    DatArchive* archive =
        open_built({datpack_prepacked("bad", fixture("bad_adler.zlib"), uint32_t(text.size()))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "bad", "rb");
    ASSERT_NE(s, nullptr);
    // The checksum follows the data in a zlib stream, so the mismatch only turns up at its end.
    // The test reaches that end in three ways: asking for the exact size, asking for more, and
    // byte by byte. In each case the data must come whole and without an error.
    EXPECT_EQ(read_block(s, text.size()), bytes_of(text));
    EXPECT_EQ(dfile_ferror(s), 0);
    dfile_rewind(s);
    char more[100];
    EXPECT_EQ(dfile_fread(more, 1, sizeof more, s), text.size());
    EXPECT_EQ(dfile_ferror(s), 0);
    dfile_rewind(s);
    EXPECT_EQ(read_by_char(s), text);
    EXPECT_EQ(dfile_ferror(s), 0);
    EXPECT_EQ(dfile_fclose(s), 0);
    dfile_close(archive);
}

TEST(DfileStream, CorruptCompressedDataIsAnErrorForBlocksAndAnEndForBytes) {
    // A zlib header, then a final block of the reserved type 3.
    const Bytes invalid = {0x78, 0x9c, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00};
    // Half of the zlib stream of 2000 numbered lines.
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    DatPackEntry truncated = datpack_deflated("truncated", bytes_of(text));
    // The directory still promises the full text while the stream breaks off halfway.
    truncated.bytes.resize(truncated.bytes.size() / 2);
    DatArchive* archive = open_built({datpack_prepacked("invalid", invalid, 10), truncated});
    ASSERT_NE(archive, nullptr);

    DatStream* s = dfile_fopen(archive, "invalid", "rb");
    ASSERT_NE(s, nullptr);
    char buffer[3000];
    // Inflating fails on the first block, so the block read delivers nothing and sets the error
    // flag. Byte reads and seeks are then refused until the flag is cleared.
    EXPECT_EQ(dfile_fread(buffer, 1, 10, s), 0u);
    EXPECT_NE(dfile_ferror(s), 0);
    EXPECT_EQ(dfile_fgetc(s), -1);
    EXPECT_EQ(dfile_fseek(s, 0, kPlatSeekSet), 1);  // refused while in error
    dfile_clearerr(s);
    EXPECT_EQ(dfile_ferror(s), 0);
    // After the error is cleared, a byte read at the same bad data reports an end of file and not
    // an error. Callers that read by byte therefore cannot tell damage from a normal end.
    EXPECT_EQ(dfile_fgetc(s), -1);
    EXPECT_NE(dfile_feof(s), 0);
    EXPECT_EQ(dfile_ferror(s), 0);
    dfile_fclose(s);

    s = dfile_fopen(archive, "truncated", "rb");
    ASSERT_NE(s, nullptr);
    std::vector<char> all(text.size());
    // The block reaches past the break, so the count is 0 although the first half could be
    // inflated. Reading 100 bytes after the rewind works, because that block ends before the
    // break.
    EXPECT_EQ(dfile_fread(all.data(), 1, all.size(), s), 0u);
    EXPECT_NE(dfile_ferror(s), 0);
    // Rewinding clears the error and starts again from the first byte.
    dfile_rewind(s);
    EXPECT_EQ(dfile_ferror(s), 0);
    EXPECT_EQ(dfile_ftell(s), 0);
    EXPECT_EQ(read_block(s, 100), bytes_of(text.substr(0, 100)));
    // Lines come until the data runs out; the last is what was collected.
    std::string lines = text.substr(0, 100);
    char line[64];
    while (dfile_fgets(line, sizeof line, s) != nullptr) lines += line;
    // How far the truncated stream gets depends on the compressor, so only bounds are checked
    // here; the next check makes sure that what did come is the true beginning of the text.
    EXPECT_GT(lines.size(), 1000u);
    EXPECT_LT(lines.size(), text.size());
    EXPECT_EQ(lines, text.substr(0, lines.size()));
    EXPECT_EQ(dfile_ftell(s), long(lines.size()));
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, TheDirectorySizeIsTheEntrysEnd) {
    // A stream that inflates to more, or to less, than the directory says.
    const Bytes ten = bytes_of("0123456789");
    DatPackEntry longer = datpack_deflated("longer", ten);
    // The stream holds ten bytes, but the directory allows five, and the directory wins: reads
    // stop after "01234", and asking for 20 bytes gives 5.
    longer.unpacked_size = 5;
    DatPackEntry shorter = datpack_deflated("shorter", ten);
    shorter.unpacked_size = 20;
    DatArchive* archive = open_built({longer, shorter});
    ASSERT_NE(archive, nullptr);

    DatStream* s = dfile_fopen(archive, "longer", "rt");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_by_char(s), "01234");
    EXPECT_EQ(dfile_ftell(s), 5);
    dfile_rewind(s);
    char buffer[20];
    EXPECT_EQ(dfile_fread(buffer, 1, 20, s), 5u);
    dfile_fclose(s);

    s = dfile_fopen(archive, "shorter", "rb");
    ASSERT_NE(s, nullptr);
    // The directory promises 20 bytes and the stream gives out after 10, so the block read counts
    // as failed and returns 0. Byte by byte, the ten existing bytes still come out.
    EXPECT_EQ(dfile_fread(buffer, 1, 20, s), 0u);
    EXPECT_NE(dfile_ferror(s), 0);
    dfile_rewind(s);
    EXPECT_EQ(read_by_char(s), "0123456789");
    // 15 is inside the size the directory gives, but the stream cannot be inflated that far, so
    // the seek fails.
    EXPECT_EQ(dfile_fseek(s, 15, kPlatSeekSet), 1);
    dfile_fclose(s);
    dfile_close(archive);
}

// An entry that runs past the file refuses the archive at its opening; a file
// cut short after that (changed under the running program) reads short.
TEST(DfileStream, StoredDataCutOffByTheFileEndReadsShort) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    ASSERT_EQ(datpack_write_file("cut.dat", {datpack_stored("a.txt", data)}, bytes_of(std::string(60, 'L'))), 0);
    DatArchive* archive = dfile_open("cut.dat");
    ASSERT_NE(archive, nullptr);
    const Bytes whole = read_host_file("cut.dat");
    // Keeps the 60 leading bytes and 78 - 60 = 18 bytes of the entry. The directory and trailer
    // are gone from the file; the archive goes on with the copy and the base it took at opening.
    write_bytes("cut.dat", Bytes(whole.begin(), whole.begin() + 78));
    DatStream* s = dfile_fopen(archive, "a.txt", "rb");
    ASSERT_NE(s, nullptr);
    char buffer[100];
    EXPECT_EQ(dfile_fread(buffer, 1, 100, s), 18u);
    EXPECT_EQ(dfile_ftell(s), 18);
    // With the file's bytes used up, a further read gives 0, although the directory still counts
    // 82 more.
    EXPECT_EQ(dfile_fread(buffer, 1, 100, s), 0u);
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, LongEntriesReadTheSameByteWiseBlockWiseAndAfterSeeks) {
    // Longer than any read-ahead, with CR LF pairs split at likely buffer
    // edges and a CR without LF at one.
    Bytes data;
    uint32_t x = 777;
    for (int i = 0; i < 10000; ++i) {
        x = x * 1103515245u + 12345u;
        data.push_back(uint8_t(x >> 24));
    }
    // Puts a CR on the last byte before 512, 4096 and 8192. At the first two its LF begins the
    // next block, so folding has to work across a refill; at 8191 an "x" follows, and the CR must
    // be kept.
    for (size_t at : {size_t(511), size_t(4095), size_t(8191)}) {
        data[at] = '\r';
        data[at + 1] = at == 8191 ? 'x' : '\n';
    }
    // Folds the data independently as a reference. Going through all the bytes matters, because
    // the generated ones may contain CR LF pairs of their own.
    std::string folded;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
        folded += char(data[i]);
    }
    for (const Packing& p : kPackings) {
        SCOPED_TRACE(p.label);
        DatArchive* archive = open_built({p.make("long", data)});
        ASSERT_NE(archive, nullptr);
        DatStream* text = dfile_fopen(archive, "long", "rt");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(read_by_char(text), folded);
        ASSERT_EQ(dfile_fseek(text, 4095, kPlatSeekSet), 0);
        EXPECT_EQ(dfile_fgetc(text), '\n');
        // The seek lands on the CR at 4095. One "\n" is delivered, but the pair takes two bytes,
        // hence 4097.
        EXPECT_EQ(dfile_ftell(text), 4097);
        dfile_fclose(text);

        // Byte and block reads, seeks and push-backs in turn, against the
        // data at a position kept alongside.
        DatStream* s = dfile_fopen(archive, "long", "rb");
        ASSERT_NE(s, nullptr);
        size_t at = 0;
        uint32_t r = 99;
        for (int step = 0; step < 400; ++step) {
            r = r * 1103515245u + 12345u;
            // Takes the upper half, because the low bits of this generator repeat after a few
            // steps and pick % 4 would run through a fixed cycle.
            uint32_t pick = r >> 16;
            SCOPED_TRACE(step);
            switch (pick % 4) {
                case 0:
                    EXPECT_EQ(dfile_fgetc(s), at < data.size() ? data[at] : -1);
                    // A read at the end returns -1 and does not move the position, so the expected
                    // one stops at the size too.
                    at = std::min(at + 1, data.size());
                    break;
                case 1: {
                    size_t n = pick % 5000;
                    Bytes block = read_block(s, n);
                    size_t end = std::min(at + n, data.size());
                    EXPECT_EQ(block, Bytes(data.begin() + long(at), data.begin() + long(end)));
                    at = end;
                    break;
                }
                case 2:
                    // The remainder is below the size, which keeps the target valid: a seek to the
                    // size itself would be refused.
                    at = pick % data.size();
                    ASSERT_EQ(dfile_fseek(s, long(at), kPlatSeekSet), 0);
                    break;
                default:
                    if (at < data.size()) {
                        // Pushing back one byte and reading it again cancel out, so the expected
                        // position is not changed here.
                        ASSERT_EQ(dfile_ungetc('#', s), '#');
                        EXPECT_EQ(dfile_fgetc(s), '#');
                    }
                    break;
            }
            // Checked after each step and with ASSERT, so the first step that goes wrong ends the
            // test instead of causing failures in all the later ones.
            ASSERT_EQ(dfile_ftell(s), long(at));
        }
        dfile_fclose(s);
        dfile_close(archive);
    }
}

TEST(DfileStream, RewindReadsAStoredEntryAgainFromItsFirstByte) {
    DatArchive* archive = open_built({datpack_stored("r", bytes_of("rewind me"))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "r", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_block(s, 6), bytes_of("rewind"));
    // The stream stopped in the middle of the entry, so this rewinds from a plain position and not
    // from an end-of-file state.
    dfile_rewind(s);
    EXPECT_EQ(dfile_ftell(s), 0);
    EXPECT_EQ(read_by_char(s), "rewind me");
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileStream, StreamsOfOneArchiveReadInterleaved) {
    const Bytes data = noise();
    const Bytes text = bytes_of(std::string(1000, 'x') + "end");
    // The seven leading bytes move the base, so each stream has to add it to its entry's offset to
    // find its data.
    DatArchive* archive =
        open_built({datpack_prepacked("noise", fixture("noise.zlib"), 3000),
                    datpack_stored("text", text), datpack_deflated("text.z", text)},
                   bytes_of("leading"));
    ASSERT_NE(archive, nullptr);
    // The first two open the same entry, once in another case, and must still keep separate
    // positions.
    DatStream* streams[] = {dfile_fopen(archive, "noise", "rb"),
                            dfile_fopen(archive, "NOISE", "rb"), dfile_fopen(archive, "text", "rb"),
                            dfile_fopen(archive, "text.z", "rb")};
    const Bytes* expected[] = {&data, &data, &text, &text};
    Bytes got[4];
    for (DatStream* s : streams) ASSERT_NE(s, nullptr);
    // Runs until a whole round delivers nothing. The blocks are 7, 20, 33 and 46 bytes, so the
    // streams end in different rounds, and a finished one just keeps giving empty blocks.
    for (bool more = true; more;) {
        more = false;
        for (int i = 0; i < 4; ++i) {
            // Different step sizes keep the streams at different positions.
            Bytes chunk = read_block(streams[i], size_t(7 + 13 * i));
            got[i].insert(got[i].end(), chunk.begin(), chunk.end());
            if (!chunk.empty()) more = true;
        }
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got[i], *expected[i]) << i;
    // Closing the archive closes what is still open.
    dfile_fclose(streams[2]);
    // One stream was closed by hand just before. It must have left the archive's list by then, or
    // it would be closed a second time here.
    EXPECT_EQ(dfile_close(archive), 1);
}

TEST(DfileStream, ReopenSwitchesEntryAndMode) {
    DatArchive* archive = open_built({datpack_stored("plain", bytes_of("p\r\nq")),
                                      datpack_deflated("packed", bytes_of("z\r\ny"))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "plain", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dfile_fgetc(s), 'p');
    // Leaves the stream at position 1 with a byte held back. The first reopen must drop both, or
    // the content read next would begin with "p".
    EXPECT_EQ(dfile_ungetc('p', s), 'p');
    struct Step {
        const char* name;
        const char* mode;
        const char* content;
    };
    // Goes from stored to compressed, changes only the mode, and goes back again, so nothing of
    // the old entry's inflating or folding may carry over.
    const Step steps[] = {
        {"packed", "rt", "z\ny"},
        {"PACKED", "rb", "z\r\ny"},
        {"plain", "rt", "p\nq"},
        {"packed", "r", "z\r\ny"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(dfile_freopen(step.name, step.mode, s), s) << step.name << " " << step.mode;
        EXPECT_EQ(dfile_ftell(s), 0);
        EXPECT_EQ(read_by_char(s), step.content) << step.name << " " << step.mode;
        EXPECT_NE(dfile_feof(s), 0);
    }
    // After four reopens the same stream is still at the head of the archive's list.
    EXPECT_EQ(archive->streams, s);
    // A reopen that fails closes the stream it was given.
    EXPECT_EQ(dfile_freopen("missing", "rb", s), nullptr);
    // The failed reopen closed s, so the pointer must not be used or closed again; the test opens
    // a new stream before it goes on. A refused mode ends the stream in the same way as an unknown
    // name.
    EXPECT_EQ(archive->streams, nullptr);
    s = dfile_fopen(archive, "plain", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(dfile_freopen("plain", "w", s), nullptr);
    EXPECT_EQ(archive->streams, nullptr);
    dfile_close(archive);
}

// dfile_vfprintf takes a va_list, which only a function with variable arguments can provide.
int call_vfprintf(DatStream* s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = dfile_vfprintf(s, format, args);
    va_end(args);
    return result;
}

TEST(DfileStream, WritingAlwaysFailsAndChangesNothing) {
    DatArchive* archive = open_built({datpack_stored("w", bytes_of("abc"))});
    ASSERT_NE(archive, nullptr);
    DatStream* s = dfile_fopen(archive, "w", "rb");
    ASSERT_NE(s, nullptr);
    // Moves to position 1, so that a change of position by any of the refused calls would show at
    // the end.
    EXPECT_EQ(dfile_fgetc(s), 'a');
    EXPECT_EQ(dfile_fputc('x', s), -1);
    EXPECT_EQ(dfile_fputs("x", s), -1);
    EXPECT_EQ(dfile_fprintf(s, "%d", 1), -1);
    EXPECT_EQ(call_vfprintf(s, "%d", 1), -1);
    int value = 0;
    EXPECT_EQ(dfile_fscanf(s, "%d", &value), -1);
    // The count falls one short of the request, 2 for 3, which a caller sees as an incomplete
    // write. A request for 0 gives 0 and does not wrap below it.
    EXPECT_EQ(dfile_fwrite("xyz", 1, 3, s), 2u);
    EXPECT_EQ(dfile_fwrite("xyz", 1, 0, s), 0u);
    EXPECT_EQ(dfile_fflush(s), 0);
    char buffer[16];
    dfile_setbuf(s, buffer);
    EXPECT_EQ(dfile_setvbuf(s, buffer, 0, sizeof buffer), 1);
    // None of the calls moved the position or set the error flag, and the rest of the entry still
    // reads as "bc".
    EXPECT_EQ(dfile_ftell(s), 1);
    EXPECT_EQ(dfile_ferror(s), 0);
    EXPECT_EQ(read_by_char(s), "bc");
    dfile_fclose(s);
    dfile_close(archive);
}

TEST(DfileTool, PacksAFolderBehindLeadingBytes) {
    const std::string tool = built_tool_path("datpack");
    // Opening the file for reading is the test for the tool being there; without it the test is
    // skipped.
    if (std::FILE* probe = std::fopen(tool.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        GTEST_SKIP() << "datpack is not built";
    }
    make_host_dirs("in/Art/Critters");
    make_host_dirs("in/text");
    // 5000 equal bytes shrink well, while the 16 bytes of a.msg do not. That difference is what
    // the default choice between storing and compressing is tested with.
    const Bytes zeros(5000, 0);
    write_host_file("in/Art/Critters/Z.FRM", zeros);
    write_host_file("in/text/a.msg", std::string("{100}{}{hello}\r\n"));
    write_host_file("lead.bin", std::string("leading bytes"));
    for (const char* option : {"", "--store", "--compress"}) {
        // The quotes keep a tool path with spaces in one piece. The tool's output goes to
        // tool.log, out of the test report.
        std::string command =
            "'" + tool + "' " + option + " --leading lead.bin in out.dat > tool.log 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        DatArchive* archive = dfile_open("out.dat");
        ASSERT_NE(archive, nullptr) << option;
        // The length of "leading bytes".
        EXPECT_EQ(archive->base, 13);
        ASSERT_EQ(archive->entry_count, 2u);
        // Folder separators become backslashes, while the case of the names stays as on disk.
        EXPECT_STREQ(archive->entries[0].name, "Art\\Critters\\Z.FRM");
        EXPECT_STREQ(archive->entries[1].name, "text\\a.msg");
        // Compression only where it pays, unless told.
        bool frm_packed = (archive->entries[0].flags & kDatFlagCompressed) != 0;
        bool msg_packed = (archive->entries[1].flags & kDatFlagCompressed) != 0;
        // Z.FRM is compressed unless --store forbids it, and a.msg only when --compress demands
        // it. Without an option the first is compressed and the second stored.
        EXPECT_EQ(frm_packed, std::strcmp(option, "--store") != 0) << option;
        EXPECT_EQ(msg_packed, std::strcmp(option, "--compress") == 0) << option;
        DatStream* frm = dfile_fopen(archive, "art\\critters\\z.frm", "rb");
        ASSERT_NE(frm, nullptr);
        // Asks for 1000 bytes more than the entry has, so an entry that came out too long would
        // show.
        EXPECT_EQ(read_block(frm, 6000), zeros);
        DatStream* msg = dfile_fopen(archive, "TEXT\\A.MSG", "rt");
        ASSERT_NE(msg, nullptr);
        EXPECT_EQ(read_by_char(msg), "{100}{}{hello}\n");
        // Also closes the two streams, before the next option writes out.dat again.
        dfile_close(archive);
    }
}

}  // namespace
