/*
 * Moves whole files between disk and memory, collects printed text and starts the rules modules
 * for a test. The debug printer feeds one string through a sink, while once-only messages go to a
 * list; both are globals that keep their content until the next capture start clears them. The
 * file helpers report trouble through the test framework and then return. The rules and party
 * helpers build on them: texts or tables are written under the working folder first, then the
 * modules are initialised.
 */
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "game/monitor.h"
#include "game/object.h"
#include "game/party.h"
#include "game/perk.h"
#include "game/skill.h"
#include "game/stat.h"
#include "game/trait.h"
#include "platform/plat_file.h"
#include "plib/debug.h"
#include "plib/memory.h"
#include "plib/xfile.h"
#include "tools/lib/partytxt.h"

std::string fixture_path(const std::string& name) {
    return std::string(dunmarl2_source_dir) + "/tests/fixtures/" + name;
}

std::string built_tool_path(const std::string& name) {
    return std::string(dunmarl2_binary_dir) + "/" + name;
}

std::vector<uint8_t> read_host_file(const std::string& host_path) {
    std::vector<uint8_t> out;
    FILE* fp = std::fopen(host_path.c_str(), "rb");
    if (fp == nullptr) {
        ADD_FAILURE() << "cannot read " << host_path;
        return out;
    }
    int c;
    while ((c = std::getc(fp)) != EOF) out.push_back(static_cast<uint8_t>(c));
    std::fclose(fp);
    return out;
}

void write_host_file(const std::string& host_path, const std::vector<uint8_t>& bytes) {
    FILE* fp = std::fopen(host_path.c_str(), "wb");
    // A fatal assertion leaves only this function, so the caller carries on unless it checks for
    // the failure.
    ASSERT_NE(fp, nullptr) << "cannot write " << host_path;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), fp);
    std::fclose(fp);
}

void write_host_file(const std::string& host_path, const std::string& text) {
    write_host_file(host_path, std::vector<uint8_t>(text.begin(), text.end()));
}

void make_host_dirs(const std::string& host_path) {
    for (size_t i = 1; i <= host_path.size(); ++i) {
        // For text/english/game this makes text, text/english and text/english/game in turn, as a
        // folder needs its parent first. Results are ignored, so a folder that already exists does
        // not stop the loop.
        if (i == host_path.size() || host_path[i] == '/') {
            plat_mkdir(host_path.substr(0, i).c_str());
        }
    }
}

std::string test_dir() {
    char buf[kPlatMaxPath * 4];
    if (plat_getcwd(buf, sizeof buf) == nullptr) return {};
    std::string s = buf;
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

namespace {

std::string g_captured;
bool g_capturing = false;

int capture_sink(const char* text) {
    g_captured += text;
    return 0;
}

}  // namespace

void debug_capture_start() {
    g_captured.clear();
    g_capturing = true;
    debug_register_func(capture_sink);
}

void debug_capture_stop() {
    g_capturing = false;
    debug_register_func(nullptr);
}

std::string& debug_captured() { return g_captured; }

namespace {
std::vector<std::string> g_said;
int take_said(const char* text) {
    g_said.push_back(text);
    return 0;
}
}  // namespace

void said_capture_start() {
    g_said.clear();
    // Without this, a text already said earlier in the test would not reach the list again.
    debug_forget_said();
    debug_register_say_func(take_said);
}

std::vector<std::string>& said_captured() { return g_said; }

// Borrows the capture string: the statistics are printed into it, parsed, and the earlier text is
// put back. The sink stays registered only if a capture was running. The result is -1 when the
// print does not begin with the expected words.
int allocator_blocks_in_use() {
    std::string saved = g_captured;
    g_captured.clear();
    debug_register_func(capture_sink);
    mem_print_stats();
    int blocks = -1;
    std::sscanf(g_captured.c_str(), "Current memory allocated: %d", &blocks);
    g_captured = saved;
    if (!g_capturing) debug_register_func(nullptr);
    return blocks;
}

void append_be32(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

std::vector<std::string> search_paths() {
    // Static because a lambda passed as a plain function pointer cannot capture; each call points
    // it at its own vector first.
    static std::vector<std::string>* out;
    std::vector<std::string> v;
    out = &v;
    xfile_enum_paths([](const char* path) {
        out->push_back(path);
        return 1;
    });
    return v;
}

void rules_texts_write(const std::string& language) {
    for (const char* name : {"stat.msg", "skill.msg", "trait.msg", "perk.msg"}) {
        const std::vector<uint8_t> bytes = read_host_file(std::string(dunmarl2_source_dir) + "/tools/sample/text/" + name);
        ASSERT_FALSE(bytes.empty()) << name;
        const std::string path = "text/" + language + "/game/" + name;
        make_host_dirs("text/" + language + "/game");
        write_host_file(path, bytes);
    }
}

void rules_texts_start(const std::string& language) {
    rules_texts_write(language);
    ASSERT_EQ(stat_init(), 0);
    ASSERT_EQ(skill_init(), 0);
    ASSERT_EQ(trait_init(), 0);
    ASSERT_EQ(perk_init(), 0);
}

void party_table_start(const std::vector<int>& pids) {
    std::vector<PartyTxtEntry> entries;
    for (int pid : pids) entries.push_back(partytxt_all_allowed(pid));
    make_host_dirs("data");
    write_host_file("data/party.txt", partytxt_text(entries));
    ASSERT_EQ(partyMember_init(), 0);
    if (obj_dude != nullptr) {
        ASSERT_EQ(partyMemberAdd(obj_dude), 0);
    }
}

void rules_texts_stop() {
    perk_exit();
    trait_exit();
    skill_exit();
    stat_exit();
}

std::vector<std::string> monitor_messages() {
    // Ages count back from 0, the newest line. This finds the oldest, so that the loop below meets
    // a message's first line before its wrapped rest.
    int oldest = 0;
    while (monitor_line(oldest + 1) != nullptr) ++oldest;
    std::vector<std::string> messages;
    for (int age = oldest; age >= 0; --age) {
        const char* line = monitor_line(age);
        if (line == nullptr) continue;
        // Byte 255 opens a message; the cast is needed because a signed char would hold it as -1.
        // An opening line "You see" followed by "a rock" becomes "You see a rock", and a rest
        // without its opening line is dropped.
        if (static_cast<unsigned char>(line[0]) == 255) {
            messages.push_back(line + 1);
        } else if (!messages.empty()) {
            messages.back() += std::string(" ") + line;
        }
    }
    return messages;
}
