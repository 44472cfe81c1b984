; The stone by the altar: whoever picks it up learns something of the temple.
; Procedure entry 0 is never reached by name, so a placeholder comes first;
; the start run as the map loads, and every procedure the script lacks (a
; look, a use), runs entry 1, so that must be an empty start and not the
; pickup, or the experience would come without the stone ever being taken.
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
.proc pickup_p_proc
pop
push_base 0
push 25
give_exp_points
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
