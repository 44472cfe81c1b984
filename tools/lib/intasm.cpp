/*
 * Assembles a line-based text into a big-endian bytecode program and lists such a program as text.
 * Parsing collects sections of items, procedures and two string tables in one Assembler; names
 * must be entered there before layout, because the tables come ahead of the code and their size
 * sets its address. Layout then gives each section an address, labels are collected from those
 * addresses, and only then are the bytes emitted, so forward references work. The disassembler
 * works from raw bytes alone, sharing just the opcode table and the type words.
 */
#include "tools/lib/intasm.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// The position in this table is the opcode: entry i stands for 0x8000 + i, so "jmp" at index 4 is
// 0x8004. Inserting, removing or reordering a name renumbers everything after it, which is why
// opcodes without a name hold a nullptr.
const char* const kMnemonics[] = {
    "noop",
    "push",
    "critical_start",
    "critical_done",
    "jmp",
    "call",
    "call_at",
    "call_condition",
    "callstart",
    "exec",
    "spawn",
    "fork",
    "a_to_d",
    "d_to_a",
    "exit",
    "detach",
    "exit_prog",
    "stop_prog",
    "fetch_global",
    "store_global",
    "fetch_external",
    "store_external",
    "export_var",
    "export_proc",
    "swap",
    "swapa",
    "pop",
    "dup",
    "pop_return",
    "pop_exit",
    "pop_address",
    "pop_flags",
    "pop_flags_return",
    "pop_flags_exit",
    "pop_flags_return_extern",
    "pop_flags_exit_extern",
    "pop_flags_return_val_extern",
    "pop_flags_return_val_exit",
    "pop_flags_return_val_exit_extern",
    "check_arg_count",
    "lookup_string_proc",
    "pop_base",
    "pop_to_base",
    "push_base",
    "set_global",
    "fetch_proc_address",
    "dump",
    "if",
    "while",
    "store",
    "fetch",
    "equal",
    "not_equal",
    "less_equal",
    "greater_equal",
    "less",
    "greater",
    "add",
    "sub",
    "mul",
    "div",
    "mod",
    "and",
    "or",
    "bwand",
    "bwor",
    "bwxor",
    "bwnot",
    "floor",
    "not",
    "negate",
    "wait",
    "cancel",
    "cancelall",
    "start_critical",
    "end_critical",
    // The UI library from 0x804C; its two unused opcodes have no name.
    "sayquit",
    "sayEnd",
    "saystart",
    "saystartpos",
    "sayreplytitle",
    "saygotoreply",
    "sayreply",
    "sayOption",
    "saymessage",
    "sayreplywindow",
    "sayoptionwindow",
    "sayborder",
    "sayscrollup",
    "sayscrolldown",
    "saysetspacing",
    "sayoptioncolor",
    "sayreplycolor",
    "sayrestart",
    "saygetlastpos",
    "sayreplyflags",
    "sayoptionflags",
    "sayMsgTimeout",
    "createwin",
    "deletewin",
    "select",
    "resizewin",
    "scalewin",
    "showwin",
    "fillwin",
    "fillrect",
    "fillwin3x3",
    "display",
    "displaygfx",
    "displayraw",
    "loadpalettetable",
    "fadein",
    "fadeout",
    "gotoxy",
    "print",
    "format",
    "printrect",
    "setfont",
    "setflags",
    "settextcolor",
    "sethighlightcolor",
    "stopmovie",
    "playmovie",
    "setmovieflags",
    "playmovierect",
    nullptr,
    nullptr,
    "addregion",
    "addregionflag",
    "addregionproc",
    "addregionrightproc",
    "deleteregion",
    "triggerregion",
    "checkregion",
    "addbutton",
    "addbuttontext",
    "addbuttonflag",
    "addbuttongfx",
    "addbuttonproc",
    "addbuttonrightproc",
    "deletebutton",
    "hidemouse",
    "showmouse",
    "mouseshape",
    "refreshmouse",
    "setglobalmousefunc",
    "addnamedevent",
    "addnamedhandler",
    "clearnamed",
    "signalnamed",
    "addkey",
    "deletekey",
    "soundplay",
    "soundpause",
    "soundresume",
    "soundstop",
    "soundrewind",
    "sounddelete",
    "SetOneOptPause",
    "selectfilelist",
    "tokenize",
    // The game's opcodes from 0x80A1.
    "give_exp_points",
    "scr_return",
    "play_sfx",
    "obj_name",
    "sfx_build_open_name",
    "get_pc_stat",
    "tile_contains_pid_obj",
    "set_map_start",
    "override_map_start",
    "has_skill",
    "using_skill",
    "roll_vs_skill",
    "skill_contest",
    "do_check",
    "success",
    "critical",
    "how_much",
    "mark_area_known",
    "reaction_influence",
    "random",
    "roll_dice",
    "move_to",
    "create_object",
    "display_msg",
    "script_overrides",
    "obj_is_carrying_obj_pid",
    "tile_contains_obj_pid",
    "self_obj",
    "source_obj",
    "target_obj",
    "dude_obj",
    "obj_being_used_with",
    "op_local_var",
    "set_local_var",
    "op_map_var",
    "set_map_var",
    "op_global_var",
    "set_global_var",
    "script_action",
    "op_obj_type",
    "op_item_subtype",
    "get_critter_stat",
    "set_critter_stat",
    "animate_stand_obj",
    "animate_stand_reverse_obj",
    "animate_move_obj_to_tile",
    "tile_in_tile_rect",
    "attack",
    "no_op",
    "tile_distance",
    "tile_distance_objs",
    "tile_num",
    "tile_num_in_direction",
    "pickup_obj",
    "drop_obj",
    "add_obj_to_inven",
    "rm_obj_from_inven",
    "wield_obj_critter",
    "use_obj",
    "obj_can_see_obj",
    "attack_alias",
    "start_gdialog",
    "end_dialogue",
    "dialogue_reaction",
    "metarule3",
    "set_map_music",
    "set_obj_visibility",
    "load_map",
    "wm_area_set_pos",
    "set_exit_grids",
    "anim_busy",
    "critter_heal",
    "set_light_level",
    "game_time",
    "game_time_in_seconds",
    "elevation",
    "kill_critter",
    "kill_critter_type",
    "critter_damage",
    "add_timer_event",
    "rm_timer_event",
    "game_ticks",
    "has_trait",
    "destroy_object",
    "obj_can_hear_obj",
    "game_time_hour",
    "fixed_param",
    "tile_is_visible",
    "request_dialogue",
    "action_being_used",
    "critter_state",
    "game_time_advance",
    "radiation_inc",
    "radiation_dec",
    "critter_attempt_placement",
    "obj_pid",
    "current_map_index",
    "critter_add_trait",
    "critter_rm_trait",
    "proto_data",
    "message_str",
    "critter_inven_obj",
    "obj_set_light_level",
    "world_map_request",
    "inven_cmds",
    "float_msg",
    "metarule",
    "anim",
    "obj_carrying_pid_obj",
    "reg_anim_func",
    "reg_anim_animate",
    "reg_anim_animate_reverse",
    "reg_anim_obj_move_to_obj",
    "reg_anim_obj_run_to_obj",
    "reg_anim_obj_move_to_tile",
    "reg_anim_obj_run_to_tile",
    "play_gmovie",
    "add_mult_objs_to_inven",
    "rm_mult_objs_from_inven",
    "game_month",
    "game_day",
    "explosion",
    "days_since_map_saved",
    "gsay_start",
    "gsay_end",
    "gsay_reply",
    "gsay_option",
    "gsay_message",
    "giq_option",
    "poison",
    "get_poison",
    "party_add",
    "party_remove",
    "reg_anim_animate_forever",
    "critter_injure",
    "combat_is_active",
    "gdialog_barter",
    "game_difficulty",
    "running_burning_guy",
    "self_unwield",
    "obj_is_locked",
    "obj_lock",
    "obj_unlock",
    "obj_is_open",
    "obj_open",
    "obj_close",
    "disable_game_ui",
    "enable_game_ui",
    "is_game_ui_disabled",
    "gfade_out",
    "gfade_in",
    "item_caps_total",
    "item_caps_adjust",
    "anim_action_frame",
    "reg_anim_play_sfx",
    "critter_mod_skill",
    "sfx_build_char_name",
    "sfx_build_ambient_name",
    "sfx_build_interface_name",
    "sfx_build_item_name",
    "sfx_build_weapon_name",
    "sfx_build_scenery_name",
    "attack_setup",
    "destroy_mult_objs",
    "use_obj_on_obj",
    "endgame_slideshow",
    "move_obj_inven_to_obj",
    "endgame_credits",
    "obj_art_fid",
    "art_anim",
    "party_member_obj",
    "rotation_to_tile",
    "jam_lock",
    "gdialog_set_barter_mod",
    "combat_difficulty",
    "obj_on_screen",
    "critter_is_fleeing",
    "critter_set_flee_state",
    "leave_combat",
    "debug_msg",
    "critter_stop_attacking",
};

constexpr int kFirstOpcode = 0x8000;
// The null entries count too, since they occupy opcode numbers.
constexpr int kOpcodeCount = sizeof kMnemonics / sizeof kMnemonics[0];
constexpr uint16_t kPush = 0x8001;
constexpr uint16_t kJmp = 0x8004;
constexpr uint16_t kStopProg = 0x8011;
constexpr uint16_t kNoop = 0x8000;
// These words stand where an opcode would and say how to read the four bytes after them. The
// assembler writes one of them for a push, not kPush.
constexpr uint16_t kTypeInt = 0xC001;
constexpr uint16_t kTypeFloat = 0xA001;
constexpr uint16_t kTypeString = 0x9001;
// Bytes available at the start of the file for start-up code; the return sequences follow at this
// offset.
constexpr size_t kStartSize = 20;

// The return sequences at offsets 20 to 41 that host calls return through.
const uint16_t kReturnSequences[] = {
    0x801A, 0x8020, 0x801A, 0x8021, 0x801A, 0x8022, 0x801A, 0x8023, 0x8024, 0x8025, 0x8026,
};

// The spelling picks the kind: 12 is an integer, 1.5 a float, "text" a string, #name a procedure
// index, @name an identifier offset, and a bare name a label address.
enum OperandKind {
    kOperandNone,
    kOperandInt,
    kOperandFloat,
    kOperandString,
    kOperandLabel,
    kOperandProc,
    kOperandIdent
};

// A parsed operand, still symbolic. Names and strings stay in text until resolve turns them into a
// word, because label addresses are unknown while parsing.
struct Operand {
    OperandKind kind = kOperandNone;
    // Wide enough to hold both -1 and 4294967295, which end up as the same 32-bit word.
    int64_t integer = 0;
    float real = 0.0f;
    // The decoded string without quotes, or the name without its # or @.
    std::string text;
};

// The kind fixes how many bytes an item takes, so layout can run before any operand is resolved. A
// label takes none.
enum ItemKind { kItemOp, kItemPush, kItemWord, kItemLong, kItemLabel };

struct Item {
    Item(ItemKind k, int l) : kind(k), line(l) {}
    ItemKind kind;
    // Source line for error messages, counted from 1.
    int line;
    // Meaningful for kItemOp only; the other kinds leave it at 0.
    uint16_t opcode = 0;
    Operand operand;
    std::string label;
};

enum SectionKind { kSectionStart, kSectionProc, kSectionCode };

// A stretch of items laid out contiguously. Section 0 is the start-up code and exists even when
// the source has none; the others follow in source order.
struct Section {
    SectionKind kind;
    // Index into Assembler::procedures, or -1 for start-up and plain code sections.
    int procedure = -1;
    std::vector<Item> items;
    // Offset from the start of the file, set during layout. It stays 0 for start-up code that fits
    // in the header.
    uint32_t address = 0;
};

// The source of one 24-byte entry in the procedure table. The entry order is the order of
// declaration, and #name operands resolve to that index.
struct Procedure {
    std::string name;
    uint32_t flags = 0;
    uint32_t time = 0;
    Operand condition;
    int32_t args = 0;
    // An index rather than a pointer, because the section list can reallocate as it grows. An
    // imported procedure keeps -1 and gets body address 0.
    int section = -1;
    int line = 0;
};

// State shared by parsing and layout. The order of identifiers and statics is the order in the
// file, so entries may only be appended: an offset already handed out depends on all the strings
// before it.
struct Assembler {
    std::vector<Section> sections;
    std::vector<Procedure> procedures;
    std::vector<std::string> identifiers;
    std::vector<std::string> statics;
    // Label name to file offset, filled only after every section has its address.
    std::map<std::string, uint32_t> labels;
    std::string error;

    // Keeps the first message only and returns false, so a caller can report and leave in one
    // statement.
    bool fail(int line, const std::string& message) {
        if (error.empty()) error = "line " + std::to_string(line) + ": " + message;
        return false;
    }

    // Finds or appends a name and returns its offset. Offsets count from the table's own 4-byte
    // length word, so the first name is at 4; after "main" and its terminating zero the next is at
    // 9.
    uint32_t identifier_offset(const std::string& name) {
        uint32_t offset = 4;
        for (const std::string& existing : identifiers) {
            if (existing == name) return offset;
            offset += static_cast<uint32_t>(existing.size()) + 1;
        }
        identifiers.push_back(name);
        return offset;
    }

    // Works like identifier_offset, but counts from just after the length word: the first string
    // is at 0, and one following "hi" is at 3.
    uint32_t static_offset(const std::string& text) {
        uint32_t offset = 0;
        for (const std::string& existing : statics) {
            if (existing == text) return offset;
            offset += static_cast<uint32_t>(existing.size()) + 1;
        }
        statics.push_back(text);
        return offset;
    }

    // Procedures sharing a name resolve to the first one declared.
    int procedure_index(const std::string& name) const {
        for (size_t i = 0; i < procedures.size(); ++i) {
            if (procedures[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }
};

// An all-blank string gives an empty one. The casts to unsigned char matter because isspace is
// undefined for negative values other than EOF.
std::string trim(const std::string& s) {
    size_t start = 0;
    while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
    size_t end = s.size();
    while (end > start && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(start, end - start);
}

// Removes a ';' comment that is not inside a string literal.
std::string strip_comment(const std::string& line) {
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Skipping the character after a backslash keeps an escaped quote from ending the literal,
        // so a semicolon later in the same string survives.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// The characters allowed in label names, both where a label is defined and where an operand refers
// to it.
bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$';
}

// Decodes a quoted literal. The whole token must be the literal, so text after the closing quote
// is rejected. On failure out may already hold the characters decoded so far.
bool parse_string(const std::string& token, std::string* out, std::string* why) {
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') {
        *why = "unterminated string";
        return false;
    }
    out->clear();
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char c = token[i];
        if (c != '\\') {
            out->push_back(c);
            continue;
        }
        // A backslash right before the last quote has escaped that quote, so the literal has no
        // end: in "a\" the backslash is at 2 and the size is 4.
        if (i + 2 >= token.size()) {
            *why = "bad escape";
            return false;
        }
        char e = token[++i];
        switch (e) {
            case 'n':
                out->push_back('\n');
                break;
            case 't':
                out->push_back('\t');
                break;
            case '\\':
                out->push_back('\\');
                break;
            case '"':
                out->push_back('"');
                break;
            default:
                *why = std::string("bad escape \\") + e;
                return false;
        }
    }
    return true;
}

// Accepts a token only if all of it is a number, and leaves value alone otherwise.
bool parse_integer(const std::string& token, int64_t* value) {
    if (token.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 follows C spelling: 0x10 is 16 and 010 is 8.
    long long v = std::strtoll(token.c_str(), &end, 0);
    if (errno != 0 || *end != 0) return false;
    // A 32-bit word: signed or unsigned spellings are both accepted.
    if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
    *value = v;
    return true;
}

// Decides the operand kind from the token's first character, then by trying integer, float and
// label in that order. A bare name is accepted here without checking that the label exists; that
// happens in resolve.
bool parse_operand(const std::string& token, Operand* operand, std::string* why) {
    if (token.empty()) {
        *why = "missing operand";
        return false;
    }
    if (token.front() == '"') {
        operand->kind = kOperandString;
        return parse_string(token, &operand->text, why);
    }
    if (token.front() == '#' || token.front() == '@') {
        operand->kind = token.front() == '#' ? kOperandProc : kOperandIdent;
        operand->text = token.substr(1);
        if (operand->text.empty()) {
            *why = "missing name after " + token.substr(0, 1);
            return false;
        }
        return true;
    }
    // Must come before the float test, since every plain integer would also parse as a float.
    if (parse_integer(token, &operand->integer)) {
        operand->kind = kOperandInt;
        return true;
    }
    const char* s = token.c_str();
    // Decides whether the token is meant as a number, so that 12abc is reported as a bad number
    // instead of being taken for a label. A leading dot needs a digit after it or another listed
    // form, which leaves .loop free as a label name.
    bool numeric = std::isdigit(static_cast<unsigned char>(s[0])) ||
                   ((s[0] == '-' || s[0] == '+' || s[0] == '.') &&
                    (std::isdigit(static_cast<unsigned char>(s[1])) || s[1] == '.' ||
                     std::strncmp(s + 1, "inf", 3) == 0 || std::strncmp(s + 1, "nan", 3) == 0));
    if (numeric || token == "inf" || token == "nan") {
        char* end = nullptr;
        float f = std::strtof(s, &end);
        if (*end != 0) {
            *why = "bad number " + token;
            return false;
        }
        operand->kind = kOperandFloat;
        operand->real = f;
        return true;
    }
    for (char c : token) {
        if (!is_name_char(c)) {
            *why = "bad operand " + token;
            return false;
        }
    }
    operand->kind = kOperandLabel;
    operand->text = token;
    return true;
}

// Splits "mnemonic rest" at the first blank.
void split_first(const std::string& line, std::string* head, std::string* rest) {
    // The rest keeps its inner blanks, so a string operand such as "a  b" arrives unchanged.
    size_t i = 0;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    *head = line.substr(0, i);
    *rest = trim(line.substr(i));
}

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        // Trailing blanks leave start at the end of the string, and this test keeps them from
        // adding an empty word.
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Layout and emission both advance by this size, so it must match exactly what emit_items writes
// for each kind.
uint32_t item_size(const Item& item) {
    switch (item.kind) {
        case kItemOp:
            // An operand on an ordinary opcode is shorthand for a push before it: 6 bytes of push
            // plus 2 of opcode.
            return item.operand.kind == kOperandNone ? 2 : 8;
        case kItemPush:
            return 6;
        case kItemWord:
            return 2;
        case kItemLong:
            return 4;
        case kItemLabel:
            return 0;
    }
    return 0;
}

uint32_t section_size(const Section& section) {
    uint32_t size = 0;
    for (const Item& item : section.items) size += item_size(item);
    return size;
}

// Reads the words after .proc or .import from left to right and appends one procedure. Attributes
// are single words, so no blanks may surround the equals sign.
bool parse_proc(Assembler* as, const std::vector<std::string>& words, int line, bool imported) {
    if (words.size() < 2) return as->fail(line, "missing procedure name");
    Procedure procedure;
    procedure.name = words[1];
    procedure.line = line;
    if (imported) procedure.flags |= 0x04;
    for (size_t i = 2; i < words.size(); ++i) {
        const std::string& w = words[i];
        // Without an equals sign the key is the whole word and the value is empty, so a bare
        // "args" fails as an integer and ends up as a bad attribute.
        std::string key = w.substr(0, w.find('='));
        std::string value = w.find('=') == std::string::npos ? "" : w.substr(w.find('=') + 1);
        int64_t number = 0;
        if (w == "critical") {
            procedure.flags |= 0x10;
        } else if (w == "timed") {
            procedure.flags |= 0x01;
        } else if (w == "conditional") {
            procedure.flags |= 0x02;
        } else if (w == "imported") {
            procedure.flags |= 0x04;
        } else if (key == "args" && parse_integer(value, &number)) {
            procedure.args = static_cast<int32_t>(number);
        } else if (key == "flags" && parse_integer(value, &number)) {
            // Replaces the bits gathered so far, while later keywords add to it: "critical
            // flags=1" gives 0x01, but "flags=1 critical" gives 0x11.
            procedure.flags = static_cast<uint32_t>(number);
        } else if (key == "time" && parse_integer(value, &number)) {
            procedure.time = static_cast<uint32_t>(number);
        } else if (key == "condition") {
            std::string why;
            if (!parse_operand(value, &procedure.condition, &why)) return as->fail(line, why);
        } else {
            return as->fail(line, "bad procedure attribute " + w);
        }
    }
    // Called for its side effect: the name must be in the table before the table is measured. The
    // offset is looked up again when the entry is written.
    as->identifier_offset(procedure.name);
    as->procedures.push_back(procedure);
    return true;
}

// Makes the single pass over the text, sorting statements into sections and entering strings and
// identifiers. Statements before any directive belong to the start-up section. Label existence and
// procedure names are not checked here, as they may be defined further down.
bool parse_source(Assembler* as, const std::string& source) {
    // Start-up is section 0 by position, and the code below and the layout rely on that.
    as->sections.push_back(Section{kSectionStart, -1, {}, 0});
    bool start_seen = false;
    int current = 0;
    int line_number = 0;
    size_t pos = 0;
    bool any_start_items = false;
    // With <= a last line without a newline is still handled, and pos then moves one past the end
    // and stops the loop. An empty source takes one pass over an empty line.
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        // Trimming also drops a carriage return, so both common line endings work.
        if (end == std::string::npos) end = source.size();
        std::string line = trim(strip_comment(source.substr(pos, end - pos)));
        pos = end + 1;
        ++line_number;
        if (line.empty()) continue;

        // Labels, possibly followed by a statement.
        size_t colon = line.find(':');
        // Directives are left out because their attributes and strings may contain colons.
        if (colon != std::string::npos && line[0] != '"' && line[0] != '.') {
            std::string name = trim(line.substr(0, colon));
            bool plain = !name.empty();
            for (char c : name) plain = plain && is_name_char(c);
            // In push "a:b" the part before the colon contains a blank and a quote, so the line is
            // kept whole as a statement.
            if (plain && line.substr(0, colon).find('"') == std::string::npos) {
                Item item{kItemLabel, line_number};
                item.label = name;
                as->sections[current].items.push_back(item);
                // What follows the label is parsed as a statement of its own, so "loop: jmp loop"
                // gives two items.
                line = trim(line.substr(colon + 1));
                if (line.empty()) continue;
            }
        }

        std::string head;
        std::string rest;
        split_first(line, &head, &rest);
        if (head == ".start") {
            if (start_seen) return as->fail(line_number, "second .start");
            start_seen = true;
            if (any_start_items) return as->fail(line_number, ".start after start-up code");
            // Start-up code may be written after procedures; this sends the following statements
            // back to section 0.
            current = 0;
            continue;
        }
        if (head == ".proc" || head == ".import") {
            if (!parse_proc(as, split_words(line), line_number, head == ".import")) return false;
            // Only .proc opens a section. After .import the statements continue in the section
            // that was current before.
            if (head == ".proc") {
                as->sections.push_back(
                    Section{kSectionProc, static_cast<int>(as->procedures.size()) - 1, {}, 0});
                current = static_cast<int>(as->sections.size()) - 1;
                // Links both ways: the section holds the procedure's index and the procedure holds
                // the section's.
                as->procedures.back().section = current;
            }
            continue;
        }
        // Ends the current procedure's section and opens one that belongs to no procedure; its
        // labels can still be used from everywhere.
        if (head == ".code") {
            as->sections.push_back(Section{kSectionCode, -1, {}, 0});
            current = static_cast<int>(as->sections.size()) - 1;
            continue;
        }

        Item item{kItemOp, line_number};
        std::string why;
        if (head == ".word" || head == ".long") {
            item.kind = head == ".word" ? kItemWord : kItemLong;
            if (!parse_operand(rest, &item.operand, &why)) return as->fail(line_number, why);
            // A .word has only 16 bits, while .long accepts every operand kind and stores its
            // resolved word without a type.
            if (item.kind == kItemWord && item.operand.kind != kOperandInt) {
                return as->fail(line_number, ".word needs an integer");
            }
        } else if (head == "push") {
            item.kind = kItemPush;
            if (!parse_operand(rest, &item.operand, &why)) return as->fail(line_number, why);
        } else {
            int opcode = intasm_opcode(head);
            if (opcode < 0) return as->fail(line_number, "unknown opcode " + head);
            item.opcode = static_cast<uint16_t>(opcode);
            if (!rest.empty() && !parse_operand(rest, &item.operand, &why)) {
                return as->fail(line_number, why);
            }
        }
        // Entering strings and identifiers now fixes the table sizes before layout, and lets
        // resolve find them in a constant Assembler.
        if (item.operand.kind == kOperandString) as->static_offset(item.operand.text);
        if (item.operand.kind == kOperandIdent) as->identifier_offset(item.operand.text);
        if (current == 0) any_start_items = true;
        as->sections[current].items.push_back(item);
    }
    return true;
}

// Turns an operand into its 32-bit word and the type word that a push of it needs. Everything but
// floats and strings is pushed as an integer, including addresses, procedure indices and
// identifier offsets. Labels need a completed layout.
bool resolve(const Assembler& as, const Operand& operand, int line, uint32_t* word, uint16_t* type,
             std::string* error) {
    *type = kTypeInt;
    switch (operand.kind) {
        case kOperandNone:
            *word = 0;
            return true;
        case kOperandInt:
            *word = static_cast<uint32_t>(operand.integer);
            return true;
        case kOperandFloat: {
            // Copies the bit pattern instead of converting the value: 1.0 becomes 0x3F800000.
            std::memcpy(word, &operand.real, 4);
            *type = kTypeFloat;
            return true;
        }
        case kOperandString: {
            uint32_t offset = 0;
            // Repeats the walk of static_offset without adding anything, so the offset agrees with
            // the order in which the table is written.
            for (const std::string& s : as.statics) {
                if (s == operand.text) break;
                offset += static_cast<uint32_t>(s.size()) + 1;
            }
            *word = offset;
            *type = kTypeString;
            return true;
        }
        case kOperandLabel: {
            auto it = as.labels.find(operand.text);
            if (it == as.labels.end()) {
                *error = "line " + std::to_string(line) + ": unknown label " + operand.text;
                return false;
            }
            *word = it->second;
            return true;
        }
        case kOperandProc: {
            int index = as.procedure_index(operand.text);
            if (index < 0) {
                *error = "line " + std::to_string(line) + ": unknown procedure " + operand.text;
                return false;
            }
            *word = static_cast<uint32_t>(index);
            return true;
        }
        case kOperandIdent: {
            // Starts at 4 for the same reason as in identifier_offset: the table's length word is
            // counted.
            uint32_t offset = 4;
            for (const std::string& s : as.identifiers) {
                if (s == operand.text) break;
                offset += static_cast<uint32_t>(s.size()) + 1;
            }
            *word = offset;
            return true;
        }
    }
    return false;
}

// Overwrites two bytes in place, most significant first. The buffer must already reach at + 2, as
// neither put function grows it.
void put16(std::vector<uint8_t>* out, uint32_t at, uint16_t v) {
    (*out)[at] = static_cast<uint8_t>(v >> 8);
    (*out)[at + 1] = static_cast<uint8_t>(v);
}

void put32(std::vector<uint8_t>* out, uint32_t at, uint32_t v) {
    (*out)[at] = static_cast<uint8_t>(v >> 24);
    (*out)[at + 1] = static_cast<uint8_t>(v >> 16);
    (*out)[at + 2] = static_cast<uint8_t>(v >> 8);
    (*out)[at + 3] = static_cast<uint8_t>(v);
}

// The casts come before the shifts because a byte promotes to a signed int, where 0x80 shifted by
// 24 would not fit.
uint32_t get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Writes one section from its assigned address into the buffer, which must already have its final
// size. It stops at the first operand that cannot be resolved, leaving the earlier items written.
bool emit_items(const Assembler& as, const Section& section, std::vector<uint8_t>* out,
                std::string* error) {
    uint32_t at = section.address;
    for (const Item& item : section.items) {
        uint32_t word = 0;
        uint16_t type = kTypeInt;
        if (!resolve(as, item.operand, item.line, &word, &type, error)) return false;
        switch (item.kind) {
            case kItemLabel:
                break;
            case kItemPush:
                put16(out, at, type);
                put32(out, at + 2, word);
                break;
            case kItemOp:
                // The operand goes first so that it is on the stack when the opcode runs: "jmp
                // loop" becomes the integer type word, the address, then 0x8004.
                if (item.operand.kind != kOperandNone) {
                    put16(out, at, type);
                    put32(out, at + 2, word);
                    put16(out, at + 6, item.opcode);
                } else {
                    put16(out, at, item.opcode);
                }
                break;
            case kItemWord:
                // Only the low 16 bits are kept, so -1 is written as FF FF.
                put16(out, at, static_cast<uint16_t>(word));
                break;
            case kItemLong:
                put32(out, at, word);
                break;
        }
        at += item_size(item);
    }
    return true;
}

}  // namespace

// A linear search that respects case, so "sayEnd" matches and "sayend" does not. Returns -1 for an
// unknown name.
int intasm_opcode(const std::string& mnemonic) {
    for (int i = 0; i < kOpcodeCount; ++i) {
        if (kMnemonics[i] != nullptr && mnemonic == kMnemonics[i]) return kFirstOpcode + i;
    }
    return -1;
}

// Returns nullptr both outside the table and for the opcodes that have no name, so callers must
// test the result.
const char* intasm_mnemonic(int opcode) {
    int index = opcode - kFirstOpcode;
    if (index < 0 || index >= kOpcodeCount) return nullptr;
    return kMnemonics[index];
}

// Returns 0, or -1 with the first error in error, which may be null. Parse errors and duplicate
// labels leave out untouched; an operand that fails to resolve is found later, when out has been
// resized and partly filled.
int intasm_assemble(const std::string& source, std::vector<uint8_t>* out, std::string* error) {
    Assembler as;
    if (!parse_source(&as, source)) {
        if (error != nullptr) *error = as.error;
        return -1;
    }
    // A source without start-up code gets a single stop_prog, so execution from offset 0 does not
    // run on into the return sequences.
    if (as.sections[0].items.empty()) {
        Item stop{kItemOp, 0};
        stop.opcode = kStopProg;
        as.sections[0].items.push_back(stop);
    }

    uint32_t identifier_bytes = 0;
    // The extra byte per string is its terminating zero.
    for (const std::string& s : as.identifiers) identifier_bytes += s.size() + 1;
    uint32_t static_bytes = 0;
    for (const std::string& s : as.statics) static_bytes += s.size() + 1;
    uint32_t count = static_cast<uint32_t>(as.procedures.size());
    // The table of 24-byte entries starts at 46, after 42 bytes of code and the 4-byte count. One
    // procedure "main" with no strings puts the identifiers at 70, the strings at 79 and the code
    // at 83; nothing is aligned.
    uint32_t identifiers_at = 46 + 24 * count;
    uint32_t statics_at = identifiers_at + 4 + identifier_bytes;
    uint32_t code_at = statics_at + 4 + static_bytes;

    // A start-up section that does not fit its 20 bytes moves into the code
    // and the header jumps to it.
    bool start_moved = section_size(as.sections[0]) > kStartSize;
    uint32_t at = code_at;
    if (start_moved) {
        as.sections[0].address = at;
        at += section_size(as.sections[0]);
    }
    // Starts at 1 because section 0 either sits in the header at address 0 or was placed just
    // above.
    for (size_t i = 1; i < as.sections.size(); ++i) {
        as.sections[i].address = at;
        at += section_size(as.sections[i]);
    }
    uint32_t total = at;
    // A second pass, since labels need final section addresses. All labels share one namespace
    // across sections, and a label takes the address of the item after it.
    for (const Section& section : as.sections) {
        uint32_t address = section.address;
        for (const Item& item : section.items) {
            if (item.kind == kItemLabel) {
                if (as.labels.count(item.label) != 0) {
                    if (error != nullptr) {
                        *error = "line " + std::to_string(item.line) + ": label " + item.label +
                                 " defined twice";
                    }
                    return -1;
                }
                as.labels[item.label] = address;
            }
            address += item_size(item);
        }
    }

    // Sizes the buffer once, because the put functions and the copies below write by position.
    out->assign(total, 0);
    // Header: start-up code padded with noop, then the return sequences.
    for (uint32_t i = 0; i < kStartSize; i += 2) put16(out, i, kNoop);
    std::string local_error;
    if (start_moved) {
        // Push of the address plus jmp takes 8 of the 20 bytes; the noop words already written
        // fill the rest.
        put16(out, 0, kTypeInt);
        put32(out, 2, as.sections[0].address);
        put16(out, 6, kJmp);
        if (!emit_items(as, as.sections[0], out, &local_error)) {
            if (error != nullptr) *error = local_error;
            return -1;
        }
    } else if (!emit_items(as, as.sections[0], out, &local_error)) {
        if (error != nullptr) *error = local_error;
        return -1;
    }
    // Eleven words from offset 20 end at 42, exactly where the procedure count goes.
    for (size_t i = 0; i < sizeof kReturnSequences / sizeof kReturnSequences[0]; ++i) {
        put16(out, static_cast<uint32_t>(kStartSize + 2 * i), kReturnSequences[i]);
    }

    put32(out, 42, count);
    // Each entry is six words in a fixed order: name offset, flags, time, condition, body address
    // and argument count.
    for (uint32_t i = 0; i < count; ++i) {
        const Procedure& procedure = as.procedures[i];
        uint32_t entry = 46 + 24 * i;
        uint32_t name = 4;
        for (const std::string& s : as.identifiers) {
            if (s == procedure.name) break;
            name += s.size() + 1;
        }
        uint32_t condition = 0;
        uint16_t type;
        // Run after the labels are known, so a condition may name one. The type word is dropped,
        // as the entry has room for the value only.
        if (!resolve(as, procedure.condition, procedure.line, &condition, &type, &local_error)) {
            if (error != nullptr) *error = local_error;
            return -1;
        }
        uint32_t body = procedure.section >= 0 ? as.sections[procedure.section].address : 0;
        put32(out, entry + 0, name);
        put32(out, entry + 4, procedure.flags);
        put32(out, entry + 8, procedure.time);
        put32(out, entry + 12, condition);
        put32(out, entry + 16, body);
        put32(out, entry + 20, static_cast<uint32_t>(procedure.args));
    }
    put32(out, identifiers_at, identifier_bytes);
    uint32_t p = identifiers_at + 4;
    for (const std::string& s : as.identifiers) {
        // Copies the terminating zero as well, which is why p advances by size + 1, matching the
        // offsets handed out during parsing.
        std::memcpy(out->data() + p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
    }
    put32(out, statics_at, 0);
    p = statics_at + 4;
    for (const std::string& s : as.statics) {
        std::memcpy(out->data() + p, s.c_str(), s.size() + 1);
        p += s.size() + 1;
    }
    // Procedure and code sections go last, each at the address layout gave it. Section 0 was
    // emitted with the header.
    for (size_t i = 1; i < as.sections.size(); ++i) {
        if (!emit_items(as, as.sections[i], out, &local_error)) {
            if (error != nullptr) *error = local_error;
            return -1;
        }
    }
    return 0;
}

// Lists the procedure table, the first 42 bytes and the code of a program image. The input may be
// cut short or malformed, so table positions are checked against size, and problems appear as text
// in the listing instead of an error result.
std::string intasm_disassemble(const uint8_t* data, size_t size) {
    std::string text;
    char line[512];
    auto add = [&text](const char* s) { text += s; };
    // The procedure count occupies bytes 42 to 45, so anything shorter has no complete header.
    if (size < 46) {
        std::snprintf(line, sizeof line, "file of %zu bytes: too short for a header\n", size);
        add(line);
        return text;
    }
    uint32_t count = get32(data + 42);
    // Computed in 64 bits so that a huge count gives a large offset that fails the next test,
    // instead of wrapping round to a small one.
    uint64_t identifiers_at = 46 + 24ull * count;
    if (identifiers_at + 4 > size) {
        std::snprintf(line, sizeof line, "procedure count %u runs past the end of the file\n",
                      count);
        add(line);
        return text;
    }
    uint32_t identifier_bytes = get32(data + identifiers_at);
    uint64_t statics_at = identifiers_at + 4 + identifier_bytes;
    // Even when this is false the listing goes on; only string lookups are given up.
    bool tables_fit = statics_at + 4 <= size;
    auto identifier = [&](uint32_t offset) -> std::string {
        // Offsets below 4 would point into the length word. The last test covers a table that
        // claims more bytes than the file has.
        if (offset < 4 || offset >= 4ull + identifier_bytes || identifiers_at + offset >= size) {
            return "<bad name>";
        }
        const char* s = reinterpret_cast<const char*>(data + identifiers_at + offset);
        size_t room = size - (identifiers_at + offset);
        // The bounded length stops at the end of the file when a name has no terminating zero.
        return std::string(s, strnlen(s, room));
    };
    std::snprintf(line, sizeof line, "procedures %u, identifiers %u bytes at %llu%s\n", count,
                  identifier_bytes, static_cast<unsigned long long>(identifiers_at),
                  tables_fit ? "" : " (runs past the end)");
    add(line);
    // Starting at the file size means "no body found", and the code part is then left out.
    uint32_t first_body = static_cast<uint32_t>(size);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + 46 + 24 * i;
        uint32_t flags = get32(e + 4);
        std::snprintf(line, sizeof line,
                      "  [%u] %s flags=0x%x time=%u condition=%u body=%u args=%u\n", i,
                      identifier(get32(e)).c_str(), flags, get32(e + 8), get32(e + 12),
                      get32(e + 16), get32(e + 20));
        add(line);
        // Looks for the lowest body address as the start of the listing. Imported procedures,
        // marked by 0x04, are skipped, and so are addresses inside the first 42 bytes, which are
        // listed separately.
        if (!(flags & 0x04) && get32(e + 16) < first_body && get32(e + 16) >= 42) {
            first_body = get32(e + 16);
        }
    }
    // String offsets count from just after the length word, hence the extra 4 that identifier
    // offsets do not need.
    auto static_text = [&](uint32_t offset) -> std::string {
        if (!tables_fit || statics_at + 4 + offset >= size) return "<bad string>";
        const char* s = reinterpret_cast<const char*>(data + statics_at + 4 + offset);
        return std::string(s, strnlen(s, size - (statics_at + 4 + offset)));
    };
    // Decodes straight through from one offset to the other without following jumps, so data words
    // among the code are shown as instructions too. A single odd byte at the end is not listed.
    auto disassemble = [&](uint32_t from, uint32_t to) {
        uint32_t pc = from;
        while (pc + 2 <= to) {
            uint16_t op = get16(data + pc);
            // A push needs its whole 4-byte value inside the range; one cut off at the end falls
            // to the other branch and is listed as a single word.
            if ((op == kPush || op == kTypeInt || op == kTypeFloat || op == kTypeString) &&
                pc + 6 <= to) {
                uint32_t word = get32(data + pc + 2);
                if (op == kTypeFloat) {
                    float f;
                    std::memcpy(&f, &word, 4);
                    std::snprintf(line, sizeof line, "%6u: push %g\n", pc, static_cast<double>(f));
                } else if (op == kTypeString) {
                    std::snprintf(line, sizeof line, "%6u: push \"%s\"\n", pc,
                                  static_text(word).c_str());
                } else if (op == kTypeInt) {
                    std::snprintf(line, sizeof line, "%6u: push %d\n", pc,
                                  static_cast<int32_t>(word));
                } else {
                    // The opcode 0x8001 is marked apart because the assembler's own push would
                    // produce 0xC001 for the same number.
                    std::snprintf(line, sizeof line, "%6u: push.8001 %d\n", pc,
                                  static_cast<int32_t>(word));
                }
                pc += 6;
            } else {
                const char* name = intasm_mnemonic(op);
                if (name != nullptr) {
                    std::snprintf(line, sizeof line, "%6u: %s\n", pc, name);
                } else {
                    // Words without a mnemonic are shown in hexadecimal, and stepping two bytes
                    // keeps the listing going past them.
                    std::snprintf(line, sizeof line, "%6u: .word 0x%04x\n", pc, op);
                }
                pc += 2;
            }
            add(line);
        }
    };
    add("start-up and return sequences:\n");
    disassemble(0, 42);
    // Runs to the end of the file, so everything after the lowest procedure body is included, with
    // or without a procedure of its own.
    if (first_body < size) {
        add("code:\n");
        disassemble(first_body, static_cast<uint32_t>(size));
    }
    return text;
}
