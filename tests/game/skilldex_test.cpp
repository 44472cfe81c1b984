// The skill selector on the sample game: the player's values as big digits,
// and which keys and buttons answer what.
#include "game/skilldex.h"

#include <gtest/gtest.h>

#include <climits>

#include "game/art.h"
#include "game/message.h"
#include "game/proto.h"
#include "game/skill.h"
#include "plib/text.h"
#include "tests/game/sample_screen_util.h"

namespace {

using namespace sample_screen;

constexpr int kSelectorWidth = 185;
constexpr int kLockpick = 9;

bool selector_on_top() { return top_is(kSelectorWidth); }

class Skilldex : public SampleScreen {
 protected:
    int run(std::vector<Step> list) {
        steps(std::move(list));
        const int result = skilldex_select();
        expect_steps_taken();
        return result;
    }
    // The player's lockpick skill made value by its points.
    static void set_lockpick(int value) {
        Proto* proto = nullptr;
        ASSERT_EQ(proto_ptr(obj_dude->pid, &proto), 0);
        proto->critter.data.skills[kLockpick] += value - skill_value(obj_dude, kLockpick);
        ASSERT_EQ(skill_value(obj_dude, kLockpick), value);
    }
};

// The digit the selector shows at (x, y): the cell of the big-digit art
// that its pixels equal, or -1.
int shown_digit(int x, int y) {
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    unsigned char* strip = art_lock_frame_data_and_size(art_id(kArtTypeInterface, 170, 0, 0, 0), &handle, &width, &height);
    const int window = top_window();
    unsigned char* buffer = win_get_buf(window);
    const int pitch = win_get_width(window);
    int found = -1;
    for (int digit = 0; digit < 10 && strip != nullptr; ++digit) {
        bool same = true;
        for (int dy = 0; dy < 24 && same; ++dy) {
            for (int dx = 0; dx < 14 && same; ++dx) same = buffer[(y + dy) * pitch + x + dx] == strip[dy * width + digit * 14 + dx];
        }
        if (same) found = digit;
    }
    if (handle != nullptr) art_unlock(handle);
    return found;
}

TEST_F(Skilldex, ValuesShowAsThreeDigitsHeldTo000And999) {
    struct Case {
        int value;
        int digits[3];
    };
    const Case cases[] = {{123, {1, 2, 3}}, {7, {0, 0, 7}}, {-1, {0, 0, 0}}, {-250, {0, 0, 0}}, {300, {3, 0, 0}}};
    for (const Case& c : cases) {
        set_lockpick(c.value);
        int shown[3] = {-1, -1, -1};
        // Lockpick is the second row.
        EXPECT_EQ(run({{selector_on_top,
                        [&] {
                            for (int d = 0; d < 3; ++d) shown[d] = shown_digit(110 + 14 * d, 48 + 36);
                            input_post_event(27);
                        }}}),
                  0);
        for (int d = 0; d < 3; ++d) EXPECT_EQ(shown[d], c.digits[d]) << c.value << " digit " << d;
    }
    int digits[3];
    skilldex_digits(INT_MIN, digits);
    EXPECT_EQ(digits[0] + digits[1] + digits[2], 0);
    skilldex_digits(1000, digits);
    EXPECT_EQ(digits[0] * 100 + digits[1] * 10 + digits[2], 999);
}

TEST_F(Skilldex, ButtonsAnswerOneToEightAndEnterEscAndCloseAnswerNothing) {
    struct Case {
        std::vector<int> codes;
        int answer;
    };
    const Case cases[] = {
        {{501}, 1}, {{502}, 2}, {{505}, 5}, {{508}, 8}, {{509, 'x', 13}, 0}, {{27}, 0}, {{500}, 0},
        {{499, 600, 502}, 2},
    };
    for (const Case& c : cases) {
        std::vector<Step> list;
        for (int code : c.codes) list.push_back({selector_on_top, [code] { input_post_event(code); }});
        EXPECT_EQ(run(list), c.answer) << c.codes.front();
        EXPECT_FALSE(selector_on_top()) << "the selector closed";
    }
}

}  // namespace

namespace {

// Every skill button's label, in the selector's font, fits on its button:
// a wider one would be drawn from the button's left edge and cut.
TEST_F(Skilldex, EveryLabelFitsItsButton) {
    MessageList messages{};
    ASSERT_EQ(message_init(&messages), 1);
    ASSERT_EQ(message_load(&messages, "game\\skilldex.msg"), 1);
    CacheEntry* handle = nullptr;
    int width = 0;
    int height = 0;
    ASSERT_NE(art_lock_frame_data_and_size(art_id(kArtTypeInterface, 119, 0, 0, 0), &handle, &width, &height), nullptr);
    art_unlock(handle);
    const int font = text_get_font();
    text_set_font(103);
    for (int number = 102; number <= 109; number++) {
        MessageListItem item;
        item.number = number;
        ASSERT_EQ(message_search(&messages, &item), 1) << number;
        EXPECT_LE(text_string_width(item.text), width) << item.text;
    }
    text_set_font(font);
    message_exit(&messages);
}

}  // namespace
