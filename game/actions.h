// Actions: attacks with their hit, death and dodge reactions, walking to
// something and using it, picking up, looting, skills, talking, pushing a
// critter aside, explosions and damage at a tile, as animation sequences
// whose outcome the rules decided beforehand. Owns the explosion flag.
#pragma once

struct Attack;
struct Object;

// Registers the animation of a computed attack: 0, or -1 when a
// participant runs an uninterruptible sequence or none could be registered.
int action_attack(Attack* attack);
int action_use_with_item(Object* critter, Object* target, Object* item);
int action_use_object(Object* critter, Object* target);
// -1 for a non-item.
int action_pick_up(Object* critter, Object* item);
// -1 for a non-critter.
int action_loot_critter(Object* critter, Object* target);
int skill_use(Object* critter, Object* target, int skill);
// 0, or -1 unless skill 8 (sneaking, which it turns on or off).
int action_skill_no_target(int skill);
// -1 unless the player talks to a critter.
int action_start_talk(Object* player, Object* critter);
// 0 when a path leads there within 12 hexes, -1 without a path, -2 too far.
int action_talk_reachable(Object* critter, Object* target);
int action_push_allowed(Object* critter, Object* target);
int action_push_aside(Object* critter, Object* target);
// Sets off an explosion at the tile: 0, -1, or -2 when animate is asked
// while another explosion animates (the caller tries again later).
int action_explode(int tile, int elevation, int min_damage, int max_damage, Object* source, int animate);
int action_damage_at_tile(int tile, int elevation, int min_damage, int max_damage, int damage_type, int animate,
                          int exact);
// 1 while an explosion that an action set off is animating, else 0.
int action_explosion_running();
// A throw's call step: gives the object the art id: 0.
int throw_change_fid(Object* obj, int fid);
// 0 when the rotations of a and b differ by 0, 1 or 5, else 1.
int action_facing_differs(Object* a, Object* b);
// 1 when b lies within a's view ahead (less than 2 off its rotation, or 5).
int action_faces(Object* a, Object* b);
// The death animation a killed critter plays, its art and the violence
// level allowing (passed: the animation of damage at a tile).
int action_death_animation(Object* attacker, Object* critter, Object* weapon, int damage, int attack_animation,
                           int facing, int passed);
