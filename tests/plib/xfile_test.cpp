/*
 * Exercises the file layer that finds a name in archives, search folders or the current folder and
 * reads it through one stream type, whether it is plain, gzip or an archive entry. The tests build
 * their sources on the host disk, put them on the search path, then open, write, list or remove
 * names and compare the outcome with the host files. The search path and the simulated heap
 * failures are state shared by the whole process, so the fixture resets both after each test.
 * Archives are assembled byte by byte here, which keeps the expected layout independent of the
 * reader.
 */
#include "plib/xfile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_file.h"
#include "platform/plat_test.h"
#include "tests/support/test_util.h"

namespace {

// An archive written straight from the layout table: the entries' data, then
// the entry count and the directory records (name length, name, flag byte,
// unpacked size, packed size, offset), then the directory size and the
// archive's total size, all little-endian. Entries must come sorted.
struct HandEntry {
    std::string name;
    std::string data;
    bool compressed;
};

// Shifts the low byte out first whatever the host's byte order, so 0x0102 is stored as 02 01 00
// 00.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Data and directory grow in two separate buffers because the directory must follow the last
// entry's data, yet each record needs its offset at the time the data is appended. One unpacked
// entry x.txt holding abc gives 3 data bytes, a directory of 4 + 4 + 5 + 1 + 12 = 26 bytes and 8
// closing bytes, 37 in all.
std::vector<uint8_t> hand_archive(const std::vector<HandEntry>& entries) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> dir;
    put_u32(dir, static_cast<uint32_t>(entries.size()));
    for (const HandEntry& e : entries) {
        // Taken before this entry's bytes are appended, so it points at their start.
        uint32_t offset = static_cast<uint32_t>(out.size());
        std::vector<uint8_t> packed(e.data.begin(), e.data.end());
        if (e.compressed) {
            // compress needs room for the worst case and then sets len to the size really used.
            // The second resize trims to that, otherwise the packed size in the record would count
            // unused bytes.
            uLongf len = compressBound(e.data.size());
            packed.resize(len);
            // This has to be an EXPECT: a fatal ASSERT does a bare return, which does not compile
            // in a function that returns a vector.
            EXPECT_EQ(compress(packed.data(), &len, reinterpret_cast<const Bytef*>(e.data.data()),
                               e.data.size()),
                      Z_OK);
            packed.resize(len);
        }
        out.insert(out.end(), packed.begin(), packed.end());
        put_u32(dir, static_cast<uint32_t>(e.name.size()));
        dir.insert(dir.end(), e.name.begin(), e.name.end());
        dir.push_back(e.compressed ? 0x01 : 0x00);
        put_u32(dir, static_cast<uint32_t>(e.data.size()));
        put_u32(dir, static_cast<uint32_t>(packed.size()));
        put_u32(dir, offset);
    }
    uint32_t dir_size = static_cast<uint32_t>(dir.size());
    out.insert(out.end(), dir.begin(), dir.end());
    put_u32(out, dir_size);
    // The total counts its own four bytes, which are not yet in the buffer, hence the + 4.
    put_u32(out, static_cast<uint32_t>(out.size() + 4));
    return out;
}

std::string read_all(XFile* f) {
    std::string s;
    int c;
    while ((c = xfile_fgetc(f)) != -1) s += static_cast<char>(c);
    return s;
}

// Whole content of a name opened through the layer, with the kind it got.
std::string open_and_read(const char* name, int* kind) {
    XFile* f = xfile_fopen(name, "rb");
    if (f == nullptr) {
        *kind = -1;
        // A marker instead of an empty string lets the tables tell a name that was not found from
        // a file without content.
        return "<none>";
    }
    *kind = f->kind;
    std::string s = read_all(f);
    xfile_fclose(f);
    return s;
}

std::vector<uint8_t> gzip_fixture(const char* name) {
    return read_host_file(fixture_path(std::string("gzip/") + name));
}

class XFileTest : public testing::Test {
 protected:
    // Without this, sources added by one test would still answer lookups in the next, and a
    // pending allocation failure could strike there.
    void TearDown() override {
        xfile_clear_path();
        plat_test_fail_heap(0, 0);
    }
};

// patch000.dat (newest), then the folder "data", then master.dat (oldest).
void make_three_sources() {
    // Every content string names its source, so a wrong lookup shows which source answered. The
    // order of the three add calls at the end matters: each puts its source ahead of those added
    // before.
    write_host_file("master.dat", hand_archive({{"a.txt", "master-a", false},
                                                {"b.txt", "master-b", true},
                                                {"c.txt", "master-c", false},
                                                {"sub\\e.txt", "master-e", true}}));
    make_host_dirs("data/sub");
    write_host_file("data/a.txt", std::string("dir-a"));
    write_host_file("data/B.TXT", std::string("dir-b"));
    write_host_file("data/sub/e.txt", std::string("dir-e"));
    write_host_file("patch000.dat", hand_archive({{"a.txt", "patch-a", true}}));
    write_host_file("d.txt", std::string("plain-d"));
    write_host_file("c.txt", std::string("plain-c"));
    ASSERT_EQ(xfile_add_path("master.dat"), 1);
    ASSERT_EQ(xfile_add_path("data"), 1);
    ASSERT_EQ(xfile_add_path("patch000.dat"), 1);
}

TEST_F(XFileTest, RelativeNamesResolveNewestSourceFirst) {
    make_three_sources();
    struct Case {
        const char* name;
        const char* content;
        int kind;
    };
    const Case cases[] = {
        {"a.txt", "patch-a", kXFileKindArchive},   // in all three
        {"A.TXT", "patch-a", kXFileKindArchive},   // letter case does not matter
        {"b.txt", "dir-b", kXFileKindPlain},       // folder and master archive
        {"c.txt", "master-c", kXFileKindArchive},  // master archive before the plain path
        {"sub\\e.txt", "dir-e", kXFileKindPlain},  // directory parts pass through
        {"sub/e.txt", "dir-e", kXFileKindPlain},   // the folder takes '/', the archive not
        {"d.txt", "plain-d", kXFileKindPlain},     // on no source: the plain path
        {"missing.txt", "<none>", -1},
    };
    for (const Case& c : cases) {
        int kind = 0;
        EXPECT_EQ(open_and_read(c.name, &kind), c.content) << c.name;
        EXPECT_EQ(kind, c.kind) << c.name;
    }
}

TEST_F(XFileTest, PlainNamesBypassTheSearchPath) {
    make_three_sources();
    // All four spellings must reach the loose c.txt. The master archive also holds a c.txt, so a
    // lookup that wrongly went along the search path would return master-c instead.
    std::string rooted = test_dir() + "/c.txt";
    std::replace(rooted.begin(), rooted.end(), '/', '\\');
    const char* cases[] = {".\\c.txt", "./c.txt", "C:c.txt", rooted.c_str()};
    for (const char* name : cases) {
        int kind = 0;
        EXPECT_EQ(open_and_read(name, &kind), "plain-c") << name;
    }
}

TEST_F(XFileTest, ReAddingAPathMovesItToTheFront) {
    make_host_dirs("one");
    make_host_dirs("two");
    write_host_file("one/x.txt", std::string("1"));
    write_host_file("two/x.txt", std::string("2"));
    ASSERT_EQ(xfile_add_path("one"), 1);
    ASSERT_EQ(xfile_add_path("two"), 1);
    int kind;
    EXPECT_EQ(open_and_read("x.txt", &kind), "2");
    // The entry is matched without regard to letter case and moved, not added a second time: the
    // path still has two entries, and the first keeps its stored spelling, one.
    ASSERT_EQ(xfile_add_path("ONE"), 1);
    EXPECT_EQ(open_and_read("x.txt", &kind), "1");
    EXPECT_EQ(search_paths(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(XFileTest, AddingAMissingFolderCreatesItWhereItIsNamed) {
    make_host_dirs("first");
    ASSERT_EQ(xfile_add_path("first"), 1);
    // Made beside "first", not inside it: the configuration's path is taken as given.
    ASSERT_EQ(xfile_add_path("made\\deeper"), 1);
    // Neither search folder contains made\deeper, so this name falls through to the plain path.
    // Had the folder been created inside first, the new file would land there and the host read
    // below would not find it.
    XFile* f = xfile_fopen("made\\deeper\\new.txt", "wb");
    ASSERT_NE(f, nullptr);
    xfile_fclose(f);
    EXPECT_EQ(read_host_file("made/deeper/new.txt").size(), 0u);
}

TEST_F(XFileTest, AFileThatIsNeitherArchiveNorFolderIsRefused) {
    write_host_file("broken.dat", std::string("not an archive"));
    EXPECT_EQ(xfile_add_path("broken.dat"), 0);
    // A refused source must leave no entry behind, or later lookups would run into it.
    EXPECT_TRUE(search_paths().empty());
}

TEST_F(XFileTest, AllocationFailuresLeaveNothingBehind) {
    write_host_file("m.dat", hand_archive({{"x.txt", "x", true}}));
    make_host_dirs("data");
    write_host_file("data/y.txt", std::string("y"));
    // Fail each allocation in turn; the leak checker sees anything left over.
    for (int succeed = 0; succeed < 12; ++succeed) {
        plat_test_fail_heap(succeed, 1);
        // The && skips the second add once the first has failed, and the opens below run only when
        // both sources are in place.
        int added = xfile_add_path("m.dat") && xfile_add_path("data");
        XFile* x = added ? xfile_fopen("x.txt", "rb") : nullptr;
        XFile* y = added ? xfile_fopen("y.txt", "rb") : nullptr;
        // Failures are switched off before anything is checked, so that reading, closing and the
        // test framework's own allocations are not hit.
        plat_test_fail_heap(0, 0);
        if (x != nullptr) {
            EXPECT_EQ(xfile_fgetc(x), 'x') << succeed;
            xfile_fclose(x);
        }
        if (y != nullptr) {
            EXPECT_EQ(xfile_fgetc(y), 'y') << succeed;
            xfile_fclose(y);
        }
        xfile_clear_path();
    }
}

TEST_F(XFileTest, SetPathAddsInListOrderAndStopsAtTheFirstFailure) {
    make_host_dirs("a");
    make_host_dirs("b");
    write_host_file("bad", std::string("x"));
    // Each listed entry goes to the front, so the last one named is searched first and a;b ends up
    // as b, a.
    ASSERT_EQ(xfile_set_path("a;b"), 1);
    EXPECT_EQ(search_paths(), (std::vector<std::string>{"b", "a"}));
    // The old path is dropped first, then b is added, bad is refused because it is a loose file
    // that is no archive, and a is never tried. What was added before the failure stays.
    EXPECT_EQ(xfile_set_path("b;bad;a"), 0);
    EXPECT_EQ(search_paths(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(xfile_set_path(nullptr), 1);
    EXPECT_TRUE(search_paths().empty());
}

TEST_F(XFileTest, RemovingAnArchiveDetachesItsOpenEntries) {
    write_host_file("m.dat", hand_archive({{"x.txt", "xyz", true}}));
    ASSERT_EQ(xfile_add_path("m.dat"), 1);
    XFile* f = xfile_fopen("x.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xfile_fgetc(f), 'x');
    // Two bytes are still unread at this point, so the -1 that follows comes from the detached
    // archive and not from the natural end of the entry. The stream itself stays valid and the
    // caller still has to close it.
    EXPECT_EQ(xfile_remove_path("M.DAT"), 1);
    EXPECT_EQ(xfile_remove_path("m.dat"), 0);
    EXPECT_EQ(xfile_fgetc(f), -1);
    char buf[4];
    EXPECT_EQ(xfile_fread(buf, 1, 2, f), 0u);
    EXPECT_NE(xfile_feof(f), 0);
    xfile_fclose(f);
}

TEST_F(XFileTest, WritesGoToTheNewestFolderThatHoldsTheDirectories) {
    make_host_dirs("old/SAVEGAME");
    make_host_dirs("new");
    ASSERT_EQ(xfile_add_path("old"), 1);
    ASSERT_EQ(xfile_add_path("new"), 1);
    // The folder new is searched first but has no savegame directory, so the write moves on to
    // old. The directory is found there in spite of its upper-case spelling.
    XFile* f = xfile_fopen("savegame\\slot.dat", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_GE(xfile_fputs("saved", f), 0);
    xfile_fclose(f);
    std::vector<uint8_t> bytes = read_host_file("old/SAVEGAME/slot.dat");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "saved");
}

TEST_F(XFileTest, NamesThatClimbOutOfTheirFolderAreRefused) {
    make_host_dirs("data/inner");
    write_host_file("secret.txt", std::string("s"));
    write_host_file("data/x..y", std::string("dots"));
    // The configuration's own paths may climb; they are used as given.
    ASSERT_EQ(xfile_add_path("data\\inner\\.."), 1);
    // What counts is a .. part anywhere in the name, not where the path ends up: inner/.. would
    // stay within data and is refused as well. Both slash styles and a drive prefix are covered.
    const char* refused[] = {"..\\secret.txt", "inner\\..\\..\\secret.txt", "../secret.txt",
                             "C:..\\secret.txt", "inner/.."};
    for (const char* name : refused) {
        EXPECT_EQ(xfile_fopen(name, "rb"), nullptr) << name;
        EXPECT_EQ(xfile_fopen(name, "wb"), nullptr) << name;
        EXPECT_EQ(xfile_remove(name), -1) << name;
        // Source and target of a rename are each checked, so the bad name is tried on both sides
        // with a harmless partner.
        EXPECT_EQ(xfile_rename("secret.txt", name), -1) << name;
        EXPECT_EQ(xfile_rename(name, "stolen.txt"), -1) << name;
        EXPECT_EQ(xfile_mkdir(name), -1) << name;
        EXPECT_EQ(xfile_rmdir(name), -1) << name;
        XFileList list;
        // Listing differs from the other calls: a refused pattern counts as success with nothing
        // found, not as a failure.
        EXPECT_EQ(xfile_list_files(name, &list), 1) << name;
        EXPECT_EQ(list.count, 0) << name;
        xfile_free_list(&list);
    }
    // One byte left proves that none of the refused calls opened the file for writing, moved it or
    // deleted it.
    EXPECT_EQ(read_host_file("secret.txt").size(), 1u);
    // Dots inside a name are no climb.
    int kind;
    EXPECT_EQ(open_and_read("x..y", &kind), "dots");
}

TEST_F(XFileTest, OverlongNamesAreRefusedNotCut) {
    std::string name(300, 'n');
    EXPECT_EQ(xfile_fopen(name.c_str(), "wb"), nullptr);
    make_host_dirs("data");
    ASSERT_EQ(xfile_add_path("data"), 1);
    // 257 characters: fits alone, not after "data\".
    std::string d1(120, 'm'), d2(120, 'n');
    make_host_dirs(d1 + "/" + d2);
    write_host_file(d1 + "/" + d2 + "/" + std::string(15, 'f'), std::string("cwd"));
    make_host_dirs("data/" + d1 + "/" + d2);
    write_host_file("data/" + d1 + "/" + d2 + "/" + std::string(15, 'f'), std::string("data"));
    // What a cut-off join would name instead.
    write_host_file("data/" + d1 + "/" + d2 + "/" + std::string(12, 'f'), std::string("cut"));
    std::string inner = d1 + "\\" + d2 + "\\" + std::string(15, 'f');
    int kind;
    // A folder whose joined name is too long is passed over, and the search goes on to the plain
    // path, where the 257 characters still fit.
    EXPECT_EQ(open_and_read(inner.c_str(), &kind), "cwd");
}

TEST_F(XFileTest, LooseGzipFilesReadAsTheirContent) {
    struct Case {
        const char* fixture;
        std::string content;
    };
    const Case cases[] = {
        {"twelve.gz", "0123456789AB"},
        {"lines.gz", "first line\r\nsecond line\r\nlast"},
        {"empty.gz", ""},
        {"named.txt.gz", "stored with its name\n"},
    };
    make_host_dirs("data");
    ASSERT_EQ(xfile_add_path("data"), 1);
    for (const Case& c : cases) {
        // Found in a search folder, so the name zlib opens is the joined one.
        write_host_file("data/g.bin", gzip_fixture(c.fixture));
        XFile* f = xfile_fopen("g.bin", "rb");
        ASSERT_NE(f, nullptr) << c.fixture;
        // The name g.bin gives no hint of compression, so the kind has to come from the file's
        // bytes.
        EXPECT_EQ(f->kind, kXFileKindGzip) << c.fixture;
        // A gzip stream reports length 0 even when it has content. Callers cannot size a buffer
        // from it and have to read until the end.
        EXPECT_EQ(xfile_filelength(f), 0) << c.fixture;
        EXPECT_EQ(read_all(f), c.content) << c.fixture;
        EXPECT_NE(xfile_feof(f), 0) << c.fixture;
        EXPECT_EQ(xfile_ferror(f), 0) << c.fixture;
        // A failure elsewhere is not this stream's error.
        EXPECT_EQ(xfile_fopen("missing", "rb"), nullptr);
        EXPECT_EQ(xfile_ferror(f), 0) << c.fixture;
        EXPECT_EQ(xfile_fclose(f), 0) << c.fixture;
    }
}

TEST_F(XFileTest, GzipPushBackHoldsOneByte) {
    write_host_file("twelve", gzip_fixture("twelve.gz"));
    XFile* f = xfile_fopen("twelve", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xfile_fgetc(f), '0');
    EXPECT_EQ(xfile_fgetc(f), '1');
    EXPECT_EQ(xfile_ungetc('Q', f), 'Q');
    EXPECT_EQ(xfile_ungetc('R', f), -1);  // one byte only
    // Two bytes were read and one is held, so the position is 2 - 1 = 1. The refused second push
    // must not lower it again.
    EXPECT_EQ(xfile_ftell(f), 1);
    EXPECT_EQ(xfile_fgetc(f), 'Q');
    EXPECT_EQ(xfile_fgetc(f), '2');

    // Pushing back -1 is refused and must not occupy the single slot, as the next push shows.
    EXPECT_EQ(xfile_ungetc(-1, f), -1);
    EXPECT_EQ(xfile_ungetc(0x141, f), 0x41);  // the low 8 bits
    char buf[4] = {0};
    // The read joins the held byte and the stream: A comes from the slot, 3 and 4 from the file.
    // The position goes from 3 to 2 with the push and reaches 5 after three bytes.
    EXPECT_EQ(xfile_fread(buf, 1, 3, f), 3u);
    EXPECT_STREQ(buf, "A34");
    EXPECT_EQ(xfile_ftell(f), 5);

    // A relative seek counts from the pushed-back byte's place.
    EXPECT_EQ(xfile_ungetc('z', f), 'z');
    EXPECT_EQ(xfile_ftell(f), 4);
    // The seek starts at 4, lands on 5 and discards the held z, so the next read gives the file's
    // own byte 5. Counting from the unadjusted position would give 6.
    EXPECT_EQ(xfile_fseek(f, 1, kPlatSeekCur), 0);
    EXPECT_EQ(xfile_fgetc(f), '5');

    // At the end a held byte is still delivered, and the end is not yet seen.
    EXPECT_EQ(xfile_fseek(f, 12, kPlatSeekSet), 0);
    EXPECT_EQ(xfile_fgetc(f), -1);
    EXPECT_NE(xfile_feof(f), 0);
    EXPECT_EQ(xfile_ungetc('B', f), 'B');
    EXPECT_EQ(xfile_feof(f), 0);
    EXPECT_EQ(xfile_fgetc(f), 'B');
    EXPECT_EQ(xfile_fgetc(f), -1);
    xfile_fclose(f);
}

TEST_F(XFileTest, GzipLinesAndItemsCountLikeTheOtherKinds) {
    write_host_file("lines", gzip_fixture("lines.gz"));
    XFile* f = xfile_fopen("lines", "rt");
    ASSERT_NE(f, nullptr);
    char line[64];
    ASSERT_NE(xfile_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "first line\r\n");
    // A held byte leads the next line.
    EXPECT_EQ(xfile_fgetc(f), 's');
    EXPECT_EQ(xfile_ungetc('s', f), 's');
    ASSERT_NE(xfile_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "second line\r\n");
    EXPECT_EQ(xfile_ungetc('L', f), 'L');
    // Size 3 leaves room for two characters and the terminator. The held L takes the first place
    // and the l of last the second, so ast remains for the next call.
    ASSERT_NE(xfile_fgets(line, 3, f), nullptr);
    EXPECT_STREQ(line, "Ll");
    ASSERT_NE(xfile_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "ast");
    // Nothing is left to read, so the result is null and not an empty line.
    EXPECT_EQ(xfile_fgets(line, sizeof line, f), nullptr);
    xfile_fclose(f);

    write_host_file("twelve", gzip_fixture("twelve.gz"));
    f = xfile_fopen("twelve", "rb");
    ASSERT_NE(f, nullptr);
    char items[16] = {0};
    // An item size of zero gives 0 without a division by it and without moving the stream, since
    // the full twelve bytes are still read below.
    EXPECT_EQ(xfile_fread(items, 0, 4, f), 0u);  // no items of no size
    EXPECT_EQ(xfile_fwrite(items, 0, 4, f), 0u);
    // The buffer has 16 zeroed bytes, so the twelve read stay terminated for the string
    // comparison.
    EXPECT_EQ(xfile_fread(items, 4, 4, f), 3u);  // 12 bytes left: 3 items of 4
    EXPECT_STREQ(items, "0123456789AB");
    EXPECT_NE(xfile_feof(f), 0);
    xfile_fclose(f);
}

TEST_F(XFileTest, GzipPositionsRoundTrip) {
    write_host_file("twelve", gzip_fixture("twelve.gz"));
    XFile* f = xfile_fopen("twelve", "rb");
    ASSERT_NE(f, nullptr);
    char skip[5];
    ASSERT_EQ(xfile_fread(skip, 1, 5, f), 5u);
    // Starts at an impossible position, so the check for 5 proves that the call stored a value.
    PlatFilePos pos = -1;
    EXPECT_EQ(xfile_fgetpos(f, &pos), 0);
    EXPECT_EQ(pos, 5);
    EXPECT_EQ(xfile_fgetc(f), '5');
    EXPECT_EQ(xfile_fgetc(f), '6');
    EXPECT_EQ(xfile_fsetpos(f, &pos), 0);
    EXPECT_EQ(xfile_fgetc(f), '5');
    // zlib handles a backward seek by starting over and unpacking up to the target, so this takes
    // another route than the forward seeks.
    EXPECT_EQ(xfile_fseek(f, 2, kPlatSeekSet), 0);  // backwards
    EXPECT_EQ(xfile_fgetc(f), '2');
    EXPECT_NE(xfile_fseek(f, 0, kPlatSeekEnd), 0);  // zlib cannot seek from the end
    // Also shows that the refused seek before it leaves the stream usable.
    xfile_rewind(f);
    EXPECT_EQ(xfile_ftell(f), 0);
    EXPECT_EQ(xfile_fgetc(f), '0');
    xfile_fclose(f);
}

TEST_F(XFileTest, TruncatedGzipReportsAnError) {
    std::vector<uint8_t> gz = gzip_fixture("lines.gz");
    // A gzip file ends in an eight-byte trailer, so twelve bytes less also removes the last part
    // of the compressed data.
    gz.resize(gz.size() - 12);
    write_host_file("cut", gz);
    XFile* f = xfile_fopen("cut", "rb");
    ASSERT_NE(f, nullptr);
    // Opening does not reveal the damage; the error appears once reading reaches the cut. The
    // 64-byte buffer exceeds the 29 bytes of content, which makes the next read go that far.
    EXPECT_EQ(xfile_ferror(f), 0);
    char buf[64];
    xfile_fread(buf, 1, sizeof buf, f);
    EXPECT_NE(xfile_ferror(f), 0);
    xfile_clearerr(f);
    EXPECT_EQ(xfile_ferror(f), 0);
    xfile_fclose(f);
}

TEST_F(XFileTest, ShortAndEmptyFilesStayPlain) {
    struct Case {
        std::vector<uint8_t> bytes;
    };
    // These are files with no bytes, with too few bytes for gzip's two-byte mark 1F 8B, with a
    // second byte one off that mark, and with ordinary text.
    const Case cases[] = {{{}}, {{0x1F}}, {{0x1F, 0x8C, 0x00}}, {{'h', 'i'}}};
    for (const Case& c : cases) {
        write_host_file("f.bin", c.bytes);
        XFile* f = xfile_fopen("f.bin", "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->kind, kXFileKindPlain);
        EXPECT_EQ(xfile_filelength(f), static_cast<long>(c.bytes.size()));
        std::string s = read_all(f);
        // Comparing from the first byte shows that looking for the gzip mark does not use up any
        // content.
        EXPECT_EQ(std::vector<uint8_t>(s.begin(), s.end()), c.bytes);
        xfile_fclose(f);
    }
}

TEST_F(XFileTest, ArchiveEntriesRefuseWrites) {
    write_host_file("m.dat", hand_archive({{"x.txt", "abc", false}}));
    ASSERT_EQ(xfile_add_path("m.dat"), 1);
    XFile* f = xfile_fopen("x.txt", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xfile_fputc('a', f), -1);
    EXPECT_EQ(xfile_fputs("a", f), -1);
    EXPECT_EQ(xfile_fprintf(f, "%d", 1), -1);
    // Formatted reading is refused along with the writes, although the entry is open for reading.
    EXPECT_EQ(xfile_fscanf(f, "%d"), -1);
    EXPECT_EQ(xfile_filelength(f), 3);
    xfile_fclose(f);
}

TEST_F(XFileTest, FormattedWritesReachPlainFiles) {
    XFile* f = xfile_fopen("out.txt", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xfile_fprintf(f, "%s=%d\n", "hp", 12), 6);
    xfile_fclose(f);
    std::vector<uint8_t> bytes = read_host_file("out.txt");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hp=12\n");
}

TEST_F(XFileTest, ReopeningClosesTheStream) {
    write_host_file("a.txt", std::string("a"));
    XFile* f = xfile_fopen("a.txt", "rb");
    ASSERT_NE(f, nullptr);
    // The result is null even though the file exists, and the call has closed the old stream. It
    // must not be closed again, which is why no fclose follows.
    EXPECT_EQ(xfile_freopen("a.txt", "rb", f), nullptr);
}

TEST_F(XFileTest, TemporaryFilesAreReadWrite) {
    XFile* f = xfile_tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(xfile_fputs("tmp", f) >= 0, true);
    // Besides going back to the start, this is the positioning call that C requires between
    // writing to and reading from the same stream.
    xfile_rewind(f);
    EXPECT_EQ(read_all(f), "tmp");
    xfile_fclose(f);
    char name[kPlatMaxPath];
    EXPECT_EQ(xfile_tmpnam(name), name);
    EXPECT_GT(std::strlen(name), 0u);
}

TEST_F(XFileTest, RemoveAndRenameActOnPlainPaths) {
    make_host_dirs("data");
    write_host_file("data/a.txt", std::string("a"));
    ASSERT_EQ(xfile_add_path("data"), 1);
    // The file exists only inside data, so success here would mean that deletion follows the
    // search path and could remove a file the caller did not name.
    EXPECT_EQ(xfile_remove("a.txt"), -1);  // not looked up along the path
    EXPECT_EQ(xfile_rename("data\\a.txt", "data\\b.txt"), 0);
    EXPECT_EQ(xfile_remove("data\\B.TXT"), 0);
    XFile* f = xfile_fopen("b.txt", "rb");
    EXPECT_EQ(f, nullptr);
}

struct Seen {
    std::string name;
    int kind;
    bool operator==(const Seen& o) const { return name == o.name && kind == o.kind; }
};

// Lets the test framework print readable entries when two lists differ.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.name << ", " << s.kind << "}";
}

// The context pointer is whatever the caller gave xfile_enum_files, here the result vector. The
// name is copied into a std::string, so nothing depends on the record after the return. Returning
// 1 asks for the next entry, 0 ends the enumeration.
int collect(XFileEnumRecord* record) {
    auto* seen = static_cast<std::vector<Seen>*>(record->context);
    seen->push_back({record->name, record->kind});
    return 1;
}

TEST_F(XFileTest, EnumerationVisitsEverySourceThenTheCurrentFolder) {
    write_host_file("m.dat", hand_archive({{"SAVE\\x.sav", "1", false}, {"y.sav", "2", false}}));
    make_host_dirs("data/slot.sav");
    write_host_file("data/y.sav", std::string("3"));
    write_host_file("z.sav", std::string("4"));
    ASSERT_EQ(xfile_add_path("m.dat"), 1);
    ASSERT_EQ(xfile_add_path("data"), 1);
    std::vector<Seen> seen;
    EXPECT_EQ(xfile_enum_files("*.sav", collect, &seen), 1);
    // The star also spans the backslash in a stored archive name, so SAVE\x.sav matches. Entries
    // found in a folder come without the folder's own name, and y.sav appears twice because
    // duplicates are kept.
    std::vector<Seen> expected = {
        {"slot.sav", kXFileEnumDirectory},  // the folder "data", newest
        {"y.sav", kXFileEnumPlain},
        {"SAVE\\x.sav", kXFileEnumArchive},  // archive names as stored
        {"y.sav", kXFileEnumArchive},
        {"z.sav", kXFileEnumPlain},  // the current folder last
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(XFileTest, EnumerationKeepsThePatternsFolderAndStopsOnRequest) {
    make_host_dirs("data/maps");
    write_host_file("data/maps/a.map", std::string("a"));
    write_host_file("data/maps/b.map", std::string("b"));
    ASSERT_EQ(xfile_add_path("data"), 1);
    std::vector<Seen> seen;
    EXPECT_EQ(xfile_enum_files("maps\\*.map", collect, &seen), 1);
    EXPECT_EQ(seen, (std::vector<Seen>{{"maps\\a.map", 0}, {"maps\\b.map", 0}}));

    // Static storage lets the lambda reach the counter without a capture, so it still converts to
    // a plain function pointer.
    static int calls;
    // Reset separately because the initialisation of a static happens once per process, and the
    // test may be repeated.
    calls = 0;
    EXPECT_EQ(xfile_enum_files(
                  "maps\\*.map", [](XFileEnumRecord*) { return ++calls < 1 ? 1 : 0; }, nullptr),
              0);
    // Two maps match, but the first call already returns 0: the counter becomes 1, and 1 < 1 is
    // false.
    EXPECT_EQ(calls, 1);

    // A plain pattern scans only itself.
    seen.clear();
    EXPECT_EQ(xfile_enum_files(".\\data\\maps\\b*", collect, &seen), 1);
    EXPECT_EQ(seen, (std::vector<Seen>{{".\\data\\maps\\b.map", 0}}));
}

TEST_F(XFileTest, ListsSkipFoldersAndKeepDuplicates) {
    make_host_dirs("data/dir.msg");
    write_host_file("data/a.msg", std::string("a"));
    write_host_file("a.msg", std::string("a"));
    ASSERT_EQ(xfile_add_path("data"), 1);
    XFileList list;
    ASSERT_EQ(xfile_list_files("*.msg", &list), 1);
    // One a.msg comes from data and one from the current folder. The directory dir.msg fits the
    // pattern too but is left out.
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.names[0], "a.msg");
    EXPECT_STREQ(list.names[1], "a.msg");
    xfile_free_list(&list);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.names, nullptr);
}

TEST_F(XFileTest, ListAllocationFailureGivesAFailedEmptyList) {
    for (int i = 0; i < 3; ++i) write_host_file("f" + std::to_string(i) + ".msg", std::string());
    for (int succeed = 0; succeed < 6; ++succeed) {
        XFileList list;
        plat_test_fail_heap(succeed, 1);
        int ok = xfile_list_files("*.msg", &list);
        plat_test_fail_heap(0, 0);
        if (ok) {
            EXPECT_EQ(list.count, 3) << succeed;
            xfile_free_list(&list);
        } else {
            // A count of -1 marks failure, while 0 stands for a search that found nothing. The
            // names gathered so far are already released, so this branch has no list to free.
            EXPECT_EQ(list.count, -1) << succeed;
            EXPECT_EQ(list.names, nullptr) << succeed;
        }
    }
}

TEST_F(XFileTest, MkdirCreatesInTheNewestFolderAndReportsTheOutcome) {
    make_host_dirs("old");
    make_host_dirs("new");
    ASSERT_EQ(xfile_add_path("old"), 1);
    ASSERT_EQ(xfile_add_path("new"), 1);
    EXPECT_EQ(xfile_mkdir("SAVEGAME\\SLOT01"), 0);
    // An existing directory counts as success, whatever the letter case. The host write below
    // confirms that the first spelling was kept, inside new.
    EXPECT_EQ(xfile_mkdir("savegame\\slot01"), 0);  // already there
    write_host_file("new/SAVEGAME/SLOT01/SAVE.DAT", std::string("s"));

    // A plain path is made where it says.
    EXPECT_EQ(xfile_mkdir(".\\top\\level"), 0);
    write_host_file("top/level/f", std::string("f"));

    // A file in the way: nothing can be made there.
    write_host_file("new/blocked", std::string("x"));
    // Only an existing directory passes as already made; a file of that name is a failure.
    EXPECT_EQ(xfile_mkdir("blocked"), -1);
    EXPECT_EQ(xfile_mkdir("blocked\\below"), -1);

    EXPECT_EQ(xfile_rmdir("SAVEGAME\\SLOT01"), -1);  // not empty
    EXPECT_EQ(plat_remove("new/SAVEGAME/SLOT01/SAVE.DAT"), 0);
    EXPECT_EQ(xfile_rmdir("SAVEGAME\\SLOT01"), 0);
    // Failing to enter the directory proves that it is really gone.
    EXPECT_NE(plat_chdir("new/SAVEGAME/SLOT01"), 0);
}

TEST_F(XFileTest, MkdirWithoutAFolderOnThePathUsesTheCurrentOne) {
    write_host_file("m.dat", hand_archive({{"x", "x", false}}));
    ASSERT_EQ(xfile_add_path("m.dat"), 1);
    // An archive on the path cannot take a new directory, so it is passed over.
    EXPECT_EQ(xfile_mkdir("here"), 0);
    write_host_file("here/f", std::string("f"));
}

TEST_F(XFileTest, DirectoryScansCloseAtTheEnd) {
    write_host_file("a1", std::string());
    write_host_file("a2", std::string());
    DirScan scan;
    ASSERT_EQ(dir_first("a*", &scan), 1);
    EXPECT_STREQ(scan.entry.name, "a1");
    ASSERT_EQ(dir_next(&scan), 1);
    EXPECT_STREQ(scan.entry.name, "a2");
    // Running out of entries closes the scan by itself, so the close that follows reports 0. A
    // scan left early, as in the last two lines, has to be closed by the caller and reports 1.
    EXPECT_EQ(dir_next(&scan), 0);
    EXPECT_EQ(dir_close(&scan), 0);  // already closed
    EXPECT_EQ(dir_first("nothing*", &scan), 0);
    ASSERT_EQ(dir_first("a*", &scan), 1);
    EXPECT_EQ(dir_close(&scan), 1);
}

}  // namespace
