// The inventory screens: the player's inventory, looting, trading and using
// items, and the owner whose items they show.
#pragma once

struct Object;

// The armour the critter wears, or NULL.
Object* inven_item_worn(Object* critter);
// The item in the critter's right or left hand, or NULL.
Object* inven_item_in_right_hand(Object* critter);
Object* inven_item_in_left_hand(Object* critter);
// The first item of the prototype in the inventory, nested ones included
// (depth first), or NULL.
Object* inven_find_pid(Object* owner, int pid);
// Moves tried in the steal screen that runs now.
extern int steal_attempts;
// Points the screens at the player again after its record was replaced.
void inven_owner_to_dude();
// The inventory screen.
void inven_show_inventory();

// The loot screen of the looter over the container or critter, and the steal
// screen of the thief over the victim: 0 or -1.
int inven_loot_screen(Object* looter, Object* target);
int inven_steal_screen(Object* thief, Object* victim);
// STUB: the inventory screens have not landed. Takes the old armour's
// stats off the critter and puts the new one's on (either may be NULL).
void inven_apply_armor_stats(Object* critter, Object* old_armor, Object* new_armor);
// STUB: the inventory screens have not landed. The next stack's item of the
// type (-1: any) after *index (-1: before the first), or NULL past the end;
// index NULL uses one of the module's own.
Object* inven_next_of_type(Object* owner, int type, int* index);
// STUB: the inventory screens have not landed. Wielding puts the item in
// the hand (0 left, 1 right; the hand of armour does not count: it is worn)
// by setting only its hand or worn bit; unwielding clears the hand's bit.
// Both give 0, or -1 for a null critter or item.
int inven_wield(Object* critter, Object* item, int hand);
int inven_wield_anim(Object* critter, Object* item, int hand, int animate);
int inven_unwield_anim(Object* critter, int hand, int animate);
