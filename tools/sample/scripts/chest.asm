; The locked chest in the temple's hall, which holds the keeper's holodisk.
; The Lockpick skill (9) opens its lock: a roll of the user's skill with a
; bonus of 50, so that a character who tagged the skill opens it within a try
; or two; a success unlocks it and teaches 25 experience points, a failure
; leaves it locked (never jammed), to be tried again. The lock is the
; script's, not the skill's default; any other skill goes its default way.
; Procedure entry 0 is never reached by name, so a placeholder comes first;
; every procedure the script lacks (a look, the loot screen's pickup) runs
; entry 1, the empty start, which lets the default go on.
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
.proc use_skill_on_p_proc
pop
push_base 0
push s_done
action_being_used
push 9
equal
if
script_overrides
push s_unlocked
self_obj
obj_is_locked
if
push s_failed
source_obj
push 9
push 50
roll_vs_skill
success
if
self_obj
obj_unlock
push 25
give_exp_points
push 9
push 100
message_str
display_msg
push s_done
jmp
s_failed:
push 9
push 101
message_str
display_msg
push s_done
jmp
s_unlocked:
push 9
push 102
message_str
display_msg
s_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
