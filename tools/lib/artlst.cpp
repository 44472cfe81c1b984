/*
 * Formats the list file of each art type and writes the whole set under a host folder. The type
 * number selects both the folder name and the source of the lines: critters and heads have their
 * own structures with extra columns, the other types plain names. Writing a tree goes type by
 * type, making the folder before the file.
 */
#include "tools/lib/artlst.h"

#include "platform/plat_file.h"
#include "platform/plat_test.h"

namespace {

// Indexed by type, so "critters" and "heads" must stay at kArtLstCritters and kArtLstHeads.
const char* const kFolders[kArtLstTypes] = {"items", "critters", "scenery",  "walls",
                                            "tiles", "misc",     "intrface", "inven",
                                            "heads", "backgrnd", "skilldex"};

// Makes every folder on the way to and including path.
void make_dirs(const std::string& path) {
    // Starts at 1 so that a leading '/' does not ask for an empty path. "a/b" makes "a", then
    // "a/b".
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') plat_mkdir(path.substr(0, i).c_str());
    }
}

std::string folder_path(const std::string& host_root, int type) {
    // Without the "." an empty root would give "/art/...", at the root of the file system.
    std::string root = host_root.empty() ? "." : host_root;
    return root + "/art/" + artlst_folder(type);
}

}  // namespace

const char* artlst_folder(int type) {
    return type >= 0 && type < kArtLstTypes ? kFolders[type] : "";
}

std::string artlst_text(const ArtLstTree& tree, int type) {
    std::string text;
    if (type == kArtLstCritters) {
        for (const ArtLstCritter& c : tree.critters) {
            text += c.name;
            // The run column is written only after an alias, since by position it would otherwise
            // be taken for one. Alias 11 with run 1 gives "name,11,1"; alias 0 counts as given.
            if (c.alias >= 0) {
                text += "," + std::to_string(c.alias);
                if (c.run >= 0) text += "," + std::to_string(c.run);
            }
            text += "\n";
        }
    } else if (type == kArtLstHeads) {
        for (const ArtLstHead& h : tree.heads) {
            text += h.name + "," + std::to_string(h.good) + "," + std::to_string(h.neutral) + "," +
                    std::to_string(h.bad) + "\n";
        }
    } else if (type >= 0 && type < kArtLstTypes) {
        for (const std::string& e : tree.entries[type]) text += e + "\n";
    }
    return text;
}

int artlst_write_tree(const std::string& host_root, const ArtLstTree& tree) {
    // artlst_text does not read these two slots, so names put there would be lost; they are
    // refused before anything is created.
    if (!tree.entries[kArtLstCritters].empty() || !tree.entries[kArtLstHeads].empty()) return -1;
    for (int type = 0; type < kArtLstTypes; ++type) {
        std::string dir = folder_path(host_root, type);
        make_dirs(dir);
        std::string text = artlst_text(tree, type);
        std::string path = dir + "/" + artlst_folder(type) + ".lst";
        // A failure stops here and leaves the lists already written in place.
        if (plat_test_write_file(path.c_str(), text.data(), text.size()) != 0) return -1;
    }
    return 0;
}

std::string artlst_path(const std::string& host_root, int type, const std::string& file) {
    return folder_path(host_root, type) + "/" + file;
}
