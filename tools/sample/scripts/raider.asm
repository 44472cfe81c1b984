; The raider in the temple's hall. His death drives him out of the temple:
; the quest of global variable 53 is done (2), and the monitor says so. Only
; a death counts (critter_state 1), not his object going with the map; the
; fight's reward is left to the default. Procedure entry 0 is never reached
; by name, so a placeholder comes first; every procedure the script lacks
; runs entry 1, the empty start.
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
.proc destroy_p_proc
pop
push_base 0
push d_done
self_obj
critter_state
push 1
equal
if
push 53
push 2
set_global_var
push 10
push 100
message_str
display_msg
d_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
