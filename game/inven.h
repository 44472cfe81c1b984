// The inventory: which items a critter holds in its hands and wears, wielding
// and unwielding with the critter's art, worn armour's values, the searches
// over nested inventories, and the inventory screen (with the machinery the
// use-on, loot and barter screens of inven_trade.cpp share).
#pragma once

struct Object;

// ---- Hands, armour and searches

// The item in the critter's right or left hand, and the armour it wears, or
// NULL. While a screen of the critter is open they answer from its slots.
Object* inven_item_in_right_hand(Object* critter);
Object* inven_item_in_left_hand(Object* critter);
Object* inven_item_worn(Object* critter);
// Puts the item in the hand (0 left, 1 right) or, for armour, on the critter,
// changing its art: 0, or -1 with nothing changed when the critter has no art
// for it. Animated while the map runs, then the result of starting it.
int inven_wield(Object* critter, Object* item, int hand);
int inven_wield_anim(Object* critter, Object* item, int hand, int animate);
// Empties the hand, putting the weapon away when it is shown.
int inven_unwield(Object* critter, int hand);
int inven_unwield_anim(Object* critter, int hand, int animate);
// Takes the old armour's class, thresholds and resistances (and, for a
// party member, its perk) off the critter and puts the new one's on; either
// may be NULL.
void inven_apply_armor_stats(Object* critter, Object* old_armor, Object* new_armor);
// The art id of the screen owner's picture, from its armour and its current
// hand's weapon.
int inven_update_displayed_fid();
// The player's light while a screen shows it: the item's when brighter.
void inven_update_light(Object* item);
// The first item of the prototype at any depth, depth first, or NULL.
Object* inven_find_pid(Object* obj, int pid);
// The quantity of the prototype's items at any depth (0 for NULL).
int inven_count_pid(Object* obj, int pid);
// The next stack's item of the type (-1: any) after *index (-1: before the
// first), or NULL past the end; index NULL uses one of the module's own.
Object* inven_next_of_type(Object* obj, int type, int* index);
// The object itself or an item at any depth inside containers with the id.
Object* inven_find_object_id(Object* obj, int id);
// The item of the inventory entry, or NULL outside the inventory.
Object* inven_item_at(Object* obj, int index);
// What a screen's button code points at: its item, the slot it sits in (for
// the hand and armour slots), and its holder; each out may be NULL. The
// quantity behind the code (1 for a filled slot), or 0.
int inven_slot_item(int code, Object** item, Object*** slot, Object** owner);

// ---- The inventory screen

// Moves tried in the steal screen that runs now.
extern int steal_attempts;
// Points the screens at the player again after its record was replaced.
void inven_owner_to_dude();
// The inventory screen of the player: 0, or -1 when it could not open.
int inven_show_inventory();
// Writes the text into the screen's panel below the lines written since the
// panel was cleared, wrapped to its width.
void inven_display_msg(const char* text);
// Asks for the explosive's seconds: 10..180 in tens, or -1 when cancelled.
int inven_timer_dialog(Object* explosive);

// ---- The use-on, loot, steal and barter screens (inven_trade.cpp)

// The use-on screen over the target: 0, or -1 when it could not open.
int inven_use_on_screen(Object* target);
// The loot screen of the looter over the container or critter, and the steal
// screen of the thief over the victim: 0 or -1.
int inven_loot_screen(Object* looter, Object* target);
int inven_steal_screen(Object* thief, Object* victim);
// The barter screen in the dialogue's panel window: 0, or -1 when it could
// not open.
int inven_barter_screen(int panel_window, Object* partner, Object* player_table, Object* partner_table,
                        int barter_mod);
