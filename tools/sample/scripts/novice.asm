; The keeper's novice. Once the keeper sends him with the player (global
; variable 54 at 1), his next run has him join the player's party, say so
; over his head and note it (54 at 2). In the party he follows the player
; outside a fight: when the player is more than three hexes off and the
; novice stands still, he walks to the hex behind the player. Spoken to, he
; answers over his head. Procedure entry 0 is never reached by name, so a
; placeholder comes first; every procedure the script lacks runs entry 1,
; the empty start.
.proc placeholder
pop
push_base 0
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc start
pop
push_base 0
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc critter_p_proc
pop
push_base 0
push n_follow
push 54
op_global_var
push 1
equal
if
push 54
push 2
set_global_var
self_obj
party_add
self_obj
push 11
push 100
message_str
push 0
float_msg
n_follow:
push n_done
push 0x01000004
party_member_obj
self_obj
equal
combat_is_active
not
and
if
push n_done
self_obj
dude_obj
tile_distance_objs
push 3
greater
self_obj
anim_busy
not
and
if
self_obj
dude_obj
tile_num
push 1
dude_obj
push 10
has_trait
push 3
add
push 6
mod
push 1
tile_num_in_direction
push 0
animate_move_obj_to_tile
n_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc talk_p_proc
pop
push_base 0
push t_waiting
push 0x01000004
party_member_obj
self_obj
equal
if
self_obj
push 11
push 102
message_str
push 0
float_msg
push t_done
jmp
t_waiting:
self_obj
push 11
push 101
message_str
push 0
float_msg
t_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
