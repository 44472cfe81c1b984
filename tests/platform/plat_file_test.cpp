/*
 * Checks the file layer that takes Windows style paths and serves them from the host's file
 * system. The tests lay out files with write_host_file and make_host_dirs, reach them through
 * plat_ calls spelled in another case, with backslashes or with a drive, then compare the host
 * path, the bytes or the names found. The paths are relative, so each test builds on the current
 * folder, and those that move away come back. The tests of failures set a limit through plat_test_
 * calls and lift it before they end.
 */
#include "platform/plat_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/plat_test.h"
#include "platform/win32.h"
#include "tests/support/test_util.h"

namespace {

std::string read_all(PlatFile* f) {
    std::string s;
    // An int keeps the end mark -1 apart from the data: in a signed char a 0xFF byte would equal
    // -1 and end the read early.
    int c;
    while ((c = plat_fgetc(f)) != -1) s += static_cast<char>(c);
    return s;
}

TEST(PlatPath, ResolvesEachComponentWithoutRegardToCase) {
    make_host_dirs("Data/Art");
    write_host_file("Data/Art/Intrface.LST", std::string("x"));
    PlatFile* f = plat_fopen("data\\ART\\intrface.lst", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_fgetc(f), 'x');
    plat_fclose(f);

    char host[kPlatMaxPath];
    // The drive is dropped even with no backslash after it. The folders that exist take the host's
    // spelling, while NEW.TXT, which does not exist, keeps the caller's, so a new file gets the
    // name it was asked for.
    ASSERT_TRUE(plat_host_path("C:DATA\\art\\NEW.TXT", host, sizeof host));
    EXPECT_STREQ(host, "Data/Art/NEW.TXT");
}

TEST(PlatPath, ExactMatchWinsThenFirstInByteOrder) {
    write_host_file("abc", std::string("1"));
    write_host_file("ABC", std::string("2"));
    write_host_file("Abc", std::string("3"));
    char host[kPlatMaxPath];
    ASSERT_TRUE(plat_host_path("Abc", host, sizeof host));
    EXPECT_STREQ(host, "Abc");
    // No file is spelled aBC, so the three candidates are ranked by byte: 'A' (65) comes before
    // 'a' (97) and 'B' (66) before 'b' (98), which gives ABC, Abc, abc. The result therefore does
    // not depend on the order in which the host lists the folder.
    ASSERT_TRUE(plat_host_path("aBC", host, sizeof host));
    EXPECT_STREQ(host, "ABC");

    // Also below a folder that was itself matched without regard to case.
    make_host_dirs("Dir");
    write_host_file("Dir/abc", std::string("1"));
    write_host_file("Dir/ABC", std::string("2"));
    ASSERT_TRUE(plat_host_path("dir\\abc", host, sizeof host));
    EXPECT_STREQ(host, "Dir/abc");
    ASSERT_TRUE(plat_host_path("dir\\aBC", host, sizeof host));
    EXPECT_STREQ(host, "Dir/ABC");
}

// Paths that stop matching part way, or carry empty, "." and ".." parts and
// trailing slashes: each part matched as far as the tree goes, the rest kept.
TEST(PlatPath, PartsMatchUpToTheFirstMissingOneAndKeepTheirShape) {
    make_host_dirs("Data/Art/Heads");
    write_host_file("Data/Art/Heads/Keeper.FRM", std::string("x"));
    write_host_file("Data/Notes.txt", std::string("x"));
    struct Case {
        const char* game;
        const char* host;
    };
    // In the "missing" row only data finds a match. The lookup stops there, so heads and
    // keeper.frm stay in small letters although Data/Art/Heads/Keeper.FRM exists elsewhere. In the
    // ".." row the search goes back up to Data, so NOTES.TXT becomes Notes.txt while the ".."
    // itself stays in the result.
    const Case cases[] = {
        {"data\\art\\heads\\keeper.frm", "Data/Art/Heads/Keeper.FRM"},
        {"DATA\\ART", "Data/Art"},
        {"data\\art\\", "Data/Art/"},
        {"data\\missing\\heads\\keeper.frm", "Data/missing/heads/keeper.frm"},
        {"data\\art\\heads\\new.frm", "Data/Art/Heads/new.frm"},
        {"data\\notes.txt\\inside", "Data/Notes.txt/inside"},
        {"data\\.\\art\\HEADS", "Data/./Art/Heads"},
        {"data\\art\\..\\NOTES.TXT", "Data/Art/../Notes.txt"},
        {"data\\\\art", "Data//Art"},
        {"nothing\\data\\art", "nothing/data/art"},
    };
    for (const Case& c : cases) {
        char host[kPlatMaxPath];
        ASSERT_TRUE(plat_host_path(c.game, host, sizeof host)) << c.game;
        EXPECT_STREQ(host, c.host) << c.game;
    }
}

// Matching keeps the folders' names between lookups: every change of a
// folder, made beside the stand-in or through it, by name, by replacing the
// folder or its parent, or by moving to another working folder, is seen by
// the very next lookup. Each lookup is made twice, the second from what was
// kept.
TEST(PlatPath, KeptFolderNamesFollowEveryChangeOfTheFolders) {
    make_host_dirs("Lists/Sub");
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* game;
        const char* host;
        bool opens;
    };
    // The steps run in order and each starts from the files the earlier ones left, so they cannot
    // be reordered or dropped singly. With both FILE.TXT and File.txt present, FILE.TXT wins
    // because 'I' (73) sorts before 'i' (105); removing it brings File.txt forward.
    const Step steps[] = {
        {"nothing there yet", [] {}, "lists\\sub\\file.txt", "Lists/Sub/file.txt", false},
        {"made beside the stand-in",
         [] { write_host_file("Lists/Sub/FILE.TXT", std::string("1")); }, "lists\\sub\\file.txt",
         "Lists/Sub/FILE.TXT", true},
        {"a second spelling", [] { write_host_file("Lists/Sub/File.txt", std::string("2")); },
         "lists\\sub\\file.txt", "Lists/Sub/FILE.TXT", true},
        {"the first spelling removed", [] { std::remove("Lists/Sub/FILE.TXT"); },
         "lists\\sub\\file.txt", "Lists/Sub/File.txt", true},
        {"renamed away", [] { std::rename("Lists/Sub/File.txt", "Lists/Sub/other"); },
         "lists\\sub\\file.txt", "Lists/Sub/file.txt", false},
        {"found under its new name", [] {}, "LISTS\\SUB\\OTHER", "Lists/Sub/other", true},
        {"the parent renamed and made again",
         [] {
             // The old tree lives on as Old/Sub/other, and the step that moves to another working
             // folder relies on finding it there. The path Lists/Sub now names a different folder,
             // so names kept for the old one must not answer for it.
             std::rename("Lists", "Old");
             make_host_dirs("Lists/Sub");
             write_host_file("Lists/Sub/file.TXT", std::string("3"));
         },
         "lists\\sub\\file.txt", "Lists/Sub/file.TXT", true},
        {"the folder removed and made again",
         [] {
             // Only the inner folder is replaced here, its parent stays. The step after this one
             // checks that file.TXT, which was in the removed folder, is no longer matched.
             plat_test_remove_tree("Lists/Sub");
             make_host_dirs("Lists/Sub");
             write_host_file("Lists/Sub/Again.txt", std::string("4"));
         },
         "lists\\sub\\again.txt", "Lists/Sub/Again.txt", true},
        {"its old names gone with it", [] {}, "lists\\sub\\file.txt", "Lists/Sub/file.txt", false},
        {"written through the stand-in",
         [] {
             PlatFile* f = plat_fopen("lists\\sub\\NEW.BIN", "wb");
             // An ASSERT leaves only the void function it stands in, here the lambda. After a
             // failure the loop below still goes on to this step's lookups.
             ASSERT_NE(f, nullptr);
             plat_fclose(f);
         },
         "lists\\sub\\new.bin", "Lists/Sub/NEW.BIN", true},
        {"removed through the stand-in", [] { ASSERT_EQ(plat_remove("lists\\sub\\new.bin"), 0); },
         "lists\\sub\\new.bin", "Lists/Sub/new.bin", false},
        {"many names at once",
         [] {
             // The names run from Many0 to Many299 and the lookup asks for the last one made, so a
             // change report lost in the burst would show.
             for (int i = 0; i < 300; ++i)
                 write_host_file("Lists/Sub/Many" + std::to_string(i), std::string("5"));
         },
         "lists\\sub\\MANY299", "Lists/Sub/Many299", true},
        {"the working folder's own names", [] { write_host_file("TopFile", std::string("6")); },
         "topfile", "TopFile", true},
        {"and one of them removed", [] { std::remove("TopFile"); }, "topfile", "topfile", false},
        {"another working folder", [] { ASSERT_EQ(plat_chdir("old"), 0); }, "sub\\other",
         "Sub/other", true},
        {"and back", [] { ASSERT_EQ(plat_chdir(".."), 0); }, "sub\\other", "sub/other", false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Nothing changes between the two rounds, so both must agree. A wrong answer only in the
        // second round points at the kept names, not at the first reading of the folder.
        for (int again = 0; again < 2; ++again) {
            char host[kPlatMaxPath];
            ASSERT_TRUE(plat_host_path(step.game, host, sizeof host));
            EXPECT_STREQ(host, step.host);
            PlatFile* f = plat_fopen(step.game, "rb");
            // The open must agree with the path lookup: where the expected host path names no
            // file, plat_fopen has to return null, not open a file that is gone.
            EXPECT_EQ(f != nullptr, step.opens);
            if (f != nullptr) plat_fclose(f);
        }
    }
}

// A child made by fork (a death test's) that changes a folder and looks it up
// sees its own change, and so does the parent after it: the child does not
// take the reports of changes meant for the parent.
TEST(PlatPath, KeptFolderNamesAreNotSharedWithAForkedChild) {
    make_host_dirs("Lists/Sub");
    write_host_file("Lists/Sub/Parent.txt", std::string("p"));
    auto host_of = [](const char* game) {
        char host[kPlatMaxPath];
        // A failed lookup becomes "?", which equals none of the expected paths, so it shows up as
        // an ordinary mismatch.
        return plat_host_path(game, host, sizeof host) ? std::string(host) : std::string("?");
    };
    // This lookup comes before the fork on purpose: the child then starts with names already kept
    // for Lists/Sub.
    ASSERT_EQ(host_of("lists\\sub\\parent.txt"), "Lists/Sub/Parent.txt");
    // The "fast" style forks and carries on from this point, so the child inherits the kept names.
    // The "threadsafe" style would start the program afresh and test nothing about sharing.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child reports through its exit code: 3 when it finds the file it has just written, 4
    // when it does not. The file stays on disk, and the parent must then find it too.
    EXPECT_EXIT(
        {
            write_host_file("Lists/Sub/Child.txt", std::string("c"));
            std::exit(host_of("lists\\sub\\child.txt") == "Lists/Sub/Child.txt" ? 3 : 4);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_EQ(host_of("lists\\sub\\child.txt"), "Lists/Sub/Child.txt");
}

TEST(PlatFile, TextModeFoldsCrLfAndKeepsLoneCr) {
    write_host_file("t.txt", std::string("A\r\nB\rC\r"));
    for (const char* mode : {"rt", "r"}) {
        PlatFile* f = plat_fopen("t.txt", mode);
        ASSERT_NE(f, nullptr);
        // Seven raw bytes become six characters. Only the CR directly before a LF goes; the one
        // before C stays, and so does the last one, which has no byte after it to decide by.
        EXPECT_EQ(read_all(f), "A\nB\rC\r") << mode;
        plat_fclose(f);
    }
    PlatFile* f = plat_fopen("t.txt", "rb");
    EXPECT_EQ(read_all(f), std::string("A\r\nB\rC\r"));
    plat_fclose(f);

    f = plat_fopen("t.txt", "rt");
    char buf[16] = {};
    // The block read must fold as plat_fgetc does and count characters after folding: six are
    // delivered from seven raw bytes, and the next read finds the end.
    EXPECT_EQ(plat_fread(buf, 1, 6, f), 6u);
    EXPECT_EQ(std::string(buf, 6), "A\nB\rC\r");
    EXPECT_EQ(plat_fread(buf, 1, 1, f), 0u);
    plat_fclose(f);
}

TEST(PlatFile, TextBlockReadFoldsAcrossTheBlockEdge) {
    write_host_file("t.txt", std::string("ab\r\ncd\r\n"));
    PlatFile* f = plat_fopen("t.txt", "rt");
    char buf[8] = {};
    // The third raw byte is a CR whose LF lies beyond the three bytes asked for. The read has to
    // take a fourth byte to fold the pair, hence three characters returned but an offset of 4. The
    // next line must start at "cd" with no stray LF.
    ASSERT_EQ(plat_fread(buf, 1, 3, f), 3u);
    EXPECT_EQ(std::string(buf, 3), "ab\n");
    EXPECT_EQ(plat_ftell(f), 4);  // raw offset
    char line[8];
    ASSERT_NE(plat_fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "cd\n");
    plat_fclose(f);
}

TEST(PlatFile, FoldersDoNotOpenAsFiles) {
    // A folder opened as a file would read nothing and hide a file of the
    // same name further along the game's search path.
    make_host_dirs("Folder");
    for (const char* mode : {"rb", "rt", "r"}) {
        PlatFile* f = plat_fopen("folder", mode);
        EXPECT_EQ(f, nullptr) << mode;
        if (f != nullptr) plat_fclose(f);
    }
    write_host_file("Folder/file", std::string("x"));
    // Refusing a folder as a file must not stop it from serving as a part of a longer path.
    PlatFile* f = plat_fopen("FOLDER\\FILE", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_fgetc(f), 'x');
    plat_fclose(f);
}

TEST(PlatFile, LengthCountsPendingWritesAndKeepsAPushedBackByte) {
    PlatFile* f = plat_fopen("len.bin", "w+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(plat_fwrite("abcdef", 1, 6, f), 6u);
    // The six bytes were written but neither flushed nor closed, so a length taken from the file
    // on disk alone could fall short.
    EXPECT_EQ(plat_filelength(f), 6);
    plat_rewind(f);
    EXPECT_EQ(plat_fgetc(f), 'a');
    EXPECT_EQ(plat_ungetc('X', f), 'X');
    // Asking for the length must not disturb the read position. In standard C a seek to the end
    // and back discards a pushed back byte; here 'X' must still come next, and after it 'b', the
    // byte that followed 'a'.
    EXPECT_EQ(plat_filelength(f), 6);
    EXPECT_EQ(plat_fgetc(f), 'X');
    EXPECT_EQ(plat_fgetc(f), 'b');
    plat_fclose(f);
}

TEST(PlatFile, TextWritesKeepLf) {
    PlatFile* f = plat_fopen("w.txt", "wt");
    plat_fputs("a\nb\n", f);
    plat_fclose(f);
    // Text mode is not symmetric: reading folds CR LF into LF, but writing adds no CR, so these
    // four characters make four bytes.
    EXPECT_EQ(read_host_file("w.txt"), (std::vector<uint8_t>{'a', '\n', 'b', '\n'}));
}

TEST(PlatFind, ScansWithWildcardsInNameOrder) {
    make_host_dirs("save/Sub");
    write_host_file("save/b.SAV", std::string());
    write_host_file("save/a.sav", std::string());
    write_host_file("save/c.txt", std::string());
    PlatFindData fd;
    intptr_t h = plat_findfirst("SAVE\\*", &fd);
    ASSERT_NE(h, -1);
    std::string names;
    // plat_findfirst has already filled in the first match, so the body runs before plat_findnext
    // is asked; a plain while loop would lose "./". Sub comes before a.sav because 'S' (83) is
    // below 'a' (97).
    do {
        names += fd.name;
        names += (fd.attrib & kPlatAttrDirectory) ? "/ " : " ";
    } while (plat_findnext(h, &fd) == 0);
    EXPECT_EQ(names, "./ ../ Sub/ a.sav b.SAV c.txt ");
    EXPECT_EQ(plat_findclose(h), 0);
    EXPECT_EQ(plat_findfirst("save\\*.none", &fd), -1);
}

TEST(PlatFind, ADriveWithoutAFolderScansTheCurrentOne) {
    write_host_file("here.sav", std::string());
    struct Case {
        const char* pattern;
        const char* first;
    };
    const Case cases[] = {{"C:*.sav", "here.sav"}, {"c:HERE.*", "here.sav"}, {"*.sav", "here.sav"}};
    for (const Case& c : cases) {
        PlatFindData fd;
        intptr_t h = plat_findfirst(c.pattern, &fd);
        ASSERT_NE(h, -1) << c.pattern;
        EXPECT_STREQ(fd.name, c.first) << c.pattern;
        // One match is expected per pattern, so the second step must report the end. The name
        // found carries no drive, even when the pattern had one.
        EXPECT_NE(plat_findnext(h, &fd), 0) << c.pattern;
        plat_findclose(h);
    }
}

TEST(PlatPath, SplitAndMakeFollowWindowsRules) {
    char drive[kPlatMaxDrive], dir[kPlatMaxDir], fname[kPlatMaxFname], ext[kPlatMaxExt];
    plat_splitpath("C:\\games\\dm2\\master.dat", drive, dir, fname, ext);
    EXPECT_STREQ(drive, "C:");
    EXPECT_STREQ(dir, "\\games\\dm2\\");
    EXPECT_STREQ(fname, "master");
    EXPECT_STREQ(ext, ".dat");
    // The buffers still hold the parts of the first path, so the missing drive and extension must
    // be overwritten with empty strings. The dot in a.b belongs to a folder and starts no
    // extension.
    plat_splitpath("art/a.b/c", drive, dir, fname, ext);
    EXPECT_STREQ(drive, "");
    EXPECT_STREQ(dir, "art/a.b/");
    EXPECT_STREQ(fname, "c");
    EXPECT_STREQ(ext, "");
    char path[kPlatMaxPath];
    // The joiner adds what is missing, here the backslash after maps and the dot before sav. The
    // second call adds the colon after D but doubles neither the backslash nor the dot already
    // given.
    plat_makepath(path, "", "maps", "x", "sav");
    EXPECT_STREQ(path, "maps\\x.sav");
    plat_makepath(path, "D", "\\a\\", "b", ".c");
    EXPECT_STREQ(path, "D:\\a\\b.c");
}

TEST(PlatDir, CurrentDirectoryUsesBackslashesAndRoundTrips) {
    char cwd[kPlatMaxPath * 4];
    ASSERT_NE(plat_getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::strchr(cwd, '/'), nullptr);
    ASSERT_EQ(plat_mkdir("Sub"), 0);
    ASSERT_EQ(plat_chdir("SUB"), 0);
    // The answer of plat_getcwd must be usable as an argument of plat_chdir. It also brings the
    // test back to the parent, from where the relative name "sub" can be removed.
    ASSERT_EQ(plat_chdir(cwd), 0);
    EXPECT_EQ(plat_rmdir("sub"), 0);
    EXPECT_EQ(plat_chdir("sub"), -1);
}

}  // namespace

TEST(PlatFileFaults, WritesFailOnceTheBudgetIsSpentAndSoDoCopiesAndTheClose) {
    write_host_file("src.bin", std::string("0123456789"));
    const struct Case {
        long budget;
        bool copy_ok;
    } cases[] = {{0, false}, {5, false}, {9, false}, {10, true}, {-1, true}};
    // The source holds ten bytes, so budgets of 0, 5 and 9 run out during the copy, 10 is just
    // enough and -1 means no limit. The successful cases come last and leave copy.bin in place for
    // the check that an existing file is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.budget);
        plat_test_fail_writes_after(c.budget);
        EXPECT_EQ(CopyFileA("src.bin", "copy.bin", FALSE) != FALSE, c.copy_ok);
        plat_test_fail_writes_after(-1);
        if (c.copy_ok) {
            EXPECT_EQ(read_host_file("copy.bin"), read_host_file("src.bin"));
        }
    }
    // An existing destination is kept when asked.
    EXPECT_EQ(CopyFileA("src.bin", "copy.bin", TRUE), FALSE);
    EXPECT_EQ(CopyFileA("missing.bin", "other.bin", FALSE), FALSE);

    // The budget counts bytes across calls: "ab" uses two and 'c' the third, so "d" and 'e' fail.
    // The close reports the failure as well, and the file keeps the three bytes that fitted.
    plat_test_fail_writes_after(3);
    PlatFile* f = plat_fopen("out.bin", "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(plat_fwrite("ab", 1, 2, f), 2u);
    EXPECT_EQ(plat_fputc('c', f), 'c');
    EXPECT_EQ(plat_fputs("d", f), EOF);
    EXPECT_EQ(plat_fputc('e', f), EOF);
    EXPECT_EQ(plat_fclose(f), -1);
    plat_test_fail_writes_after(-1);
    EXPECT_EQ(read_host_file("out.bin"), std::vector<uint8_t>({'a', 'b', 'c'}));
}

TEST(PlatFileFaults, TheNthRenameOrRemoveFails) {
    write_host_file("a.bin", std::string("a"));
    write_host_file("b.bin", std::string("b"));
    // Renames and removes share one count. The rename is the first, the remove after it is the
    // second and fails, leaving b.bin in place; the same remove then succeeds, so the failure
    // happens once.
    plat_test_fail_nth_rename(2);
    EXPECT_EQ(plat_rename("a.bin", "c.bin"), 0);
    EXPECT_EQ(plat_remove("b.bin"), -1);
    EXPECT_EQ(plat_remove("b.bin"), 0);
    EXPECT_EQ(plat_rename("c.bin", "a.bin"), 0);
    plat_test_fail_nth_rename(0);
}
