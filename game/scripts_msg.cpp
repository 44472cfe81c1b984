// The scripts' message files: one list per line of the script list file,
// loaded from "dialog\<script>.msg" on first use, and the text lookup of the
// dialogue screen and the message opcode with its spoken line.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/art.h"
#include "game/gdialog.h"
#include "game/lips.h"
#include "game/message.h"
#include "game/proto.h"
#include "game/scripts_internal.h"
#include "plib/debug.h"

namespace {

// Number of the message in the proto module's main list that scr_message_text_with_speech returns
// for the pair -2, -2.
constexpr int kProtoMessageAutoOption = 650;

// A slot whose count is 0 is taken as not loaded, both when a list is fetched and when all are
// freed.
MessageList g_dialog_lists[kScriptMessageLists];

// List n names slot n - 1, and only lines of the list file have one.
bool valid_list(int list) {
    // With 200 entries read, lists 1 to 200 pass; with none read, every list is refused. The cap
    // keeps list - 1 inside g_dialog_lists.
    return list >= 1 && list <= std::min(static_cast<int>(kScriptMessageLists), scr_list_entries());
}

}  // namespace

int scr_get_msg_list(int list, MessageList** out) {
    if (out != nullptr) *out = nullptr;
    if (!valid_list(list)) return -1;
    MessageList* slot = &g_dialog_lists[list - 1];
    if (slot->count == 0) {
        char name[32];
        if (scr_list_name(list - 1, name, sizeof name) == -1) return -1;
        // The entry comes back as "name.int", so cutting at the dot leaves the stem for
        // "dialog\name.msg".
        char* dot = std::strchr(name, '.');
        if (dot != nullptr) *dot = 0;
        char path[64];
        std::snprintf(path, sizeof path, "dialog\\%s.msg", name);
        if (message_load(slot, path) != 1) {
            // A file that broke off part-way counts as not loaded.
            message_exit(slot);
            debug_printf("\nError loading script dialog message file!");
            return -1;
        }
        // Filtering happens once, at load, so later lookups get the filtered texts and flags.
        if (message_filter_bad_words(slot) != 1) {
            message_exit(slot);
            debug_printf("\nError filtering script dialog message file!");
            return -1;
        }
    }
    if (out != nullptr) *out = slot;
    return 0;
}

const char* scr_message_text(int list, int number) { return scr_message_text_with_speech(list, number, 0); }

const char* scr_message_text_with_speech(int list, int number, int speak) {
    // Both numbers must match: 0, 0 gives empty text, while 0, 5 falls through to the list check
    // and returns NULL.
    if ((list == 0 && number == 0) || (list == -1 && number == -1)) return "";
    if (list == -2 && number == -2) {
        MessageListItem item = {};
        item.number = kProtoMessageAutoOption;
        if (message_search(proto_main_message_list(), &item) != 1) return "Error";
        return item.text;
    }
    MessageList* messages;
    if (scr_get_msg_list(list, &messages) == -1) {
        debug_printf("\nERROR: message_str: can't find message file: List: %d!", list);
        return nullptr;
    }
    const int head = gdialog_head_fid();
    // The mask keeps bits 24-27 of the head's art id, so higher bits cannot upset the type
    // comparison.
    const bool speech = speak != 0 && head != -1 && ((head >> 24) & 0x0F) == kArtTypeHeads &&
                        gdialog_is_active() != 0;
    MessageListItem item = {};
    item.number = number;
    if (message_search(messages, &item) != 1) {
        debug_printf("\nError: can't find message: List: %d, Num: %d!", list, number);
        return "Error";
    }
    if (speech) {
        if (item.audio != nullptr && item.audio[0] != 0) {
            // A filtered line passes NULL in place of its recording's name. Whether or not
            // anything is spoken, the text is still returned.
            GDialog((item.flags & kMessageFlagFiltered) != 0 ? nullptr : item.audio);
        } else {
            debug_printf("Missing speech name: %d\n", number);
        }
    }
    return item.text;
}

int scr_message_free() {
    for (MessageList& list : g_dialog_lists) {
        if (list.count == 0) continue;
        // A failure stops the loop, leaving the later slots as they were.
        if (message_exit(&list) != 1) {
            debug_printf("\nERROR in scr_message_free!");
            return -1;
        }
        // Puts count back to 0, so the next scr_get_msg_list reads the file again.
        list = MessageList{};
    }
    return 0;
}
