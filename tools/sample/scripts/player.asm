; The player's script. Procedure entry 0 is never reached by name, so a
; placeholder comes first; a procedure the script lacks runs entry 1, the
; empty start. The critter procedure runs every few frames and does nothing.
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
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
