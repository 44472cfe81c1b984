/*
 * Builds the effect list for a folder of compressed sounds. sndlist_write_folder scans the folder,
 * reads each .ACM file whole and has sndlist_entry take the lengths from its header. sndlist_text
 * then sorts the collected entries and formats them, and the result is written back into the same
 * folder. One unreadable or unsuitable file stops the run before the list is written.
 */
#include "tools/lib/sndlist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/plat_file.h"
#include "tools/lib/hostfile.h"

namespace {

int fold(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

bool folded_less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The cast keeps bytes above 127 positive, so they sort after the ASCII letters whether or
        // not char is signed.
        return fold(static_cast<unsigned char>(x)) < fold(static_cast<unsigned char>(y));
    });
}

bool has_acm_extension(const char* name) {
    const size_t n = std::strlen(name);
    if (n < 4) return false;
    const char* ext = name + n - 4;
    return ext[0] == '.' && fold(ext[1]) == 'a' && fold(ext[2]) == 'c' && fold(ext[3]) == 'm';
}

}  // namespace

bool sndlist_entry(const std::string& name, const std::vector<uint8_t>& bytes, SndListEntry* out) {
    // Signature 97 28 03, version 1, then the sample count as two 16-bit
    // halves, the low one first.
    if (bytes.size() < 8 || bytes[0] != 0x97 || bytes[1] != 0x28 || bytes[2] != 0x03 || bytes[3] != 1) return false;
    const uint32_t samples = uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 |
                             uint32_t(bytes[7]) << 24;
    // The limit on samples keeps the doubled value within int32_t. A header count of 10 27 00 00
    // is 10000 samples, giving a decoded length of 20000.
    if (samples == 0 || samples > INT32_MAX / 2 || bytes.size() > INT32_MAX) return false;
    out->name = name;
    out->decoded_length = int32_t(samples * 2);
    out->file_size = int32_t(bytes.size());
    return true;
}

std::string sndlist_text(std::vector<SndListEntry> entries) {
    // Names that differ only in letter case compare equal, and std::sort does not promise their
    // order.
    std::sort(entries.begin(), entries.end(),
              [](const SndListEntry& a, const SndListEntry& b) { return folded_less(a.name, b.name); });
    std::string text = std::to_string(entries.size()) + "\n";
    for (const SndListEntry& e : entries) {
        text += e.name + "\n" + std::to_string(e.decoded_length) + "\n" + std::to_string(e.file_size) + "\n0\n";
    }
    return text;
}

int sndlist_write_folder(const std::string& host_folder, std::string* error) {
    std::vector<SndListEntry> entries;
    PlatFindData found;
    intptr_t scan = plat_findfirst((host_folder + "\\*").c_str(), &found);
    if (scan != -1) {
        do {
            // continue still runs the plat_findnext condition of the do loop, so skipped entries
            // do not stall the scan. SNDLIST.LST itself fails the extension test and never becomes
            // an entry.
            if ((found.attrib & kPlatAttrDirectory) != 0 || !has_acm_extension(found.name)) continue;
            std::vector<uint8_t> bytes;
            SndListEntry entry;
            const std::string path = host_folder + "\\" + found.name;
            if (!hostfile_read(path.c_str(), &bytes) || !sndlist_entry(found.name, bytes, &entry)) {
                *error = "not a compressed effect: " + path;
                plat_findclose(scan);
                return -1;
            }
            entries.push_back(entry);
        } while (plat_findnext(scan, &found) == 0);
        plat_findclose(scan);
    }
    // Covers both a scan that found nothing to open and a folder without matching files. error
    // must not be null here.
    if (entries.empty()) {
        *error = "no .ACM files in " + host_folder;
        return -1;
    }
    const std::string text = sndlist_text(entries);
    const std::string list = host_folder + "\\SNDLIST.LST";
    if (!hostfile_write(list.c_str(), std::vector<uint8_t>(text.begin(), text.end()))) {
        *error = "cannot write " + list;
        return -1;
    }
    return 0;
}
