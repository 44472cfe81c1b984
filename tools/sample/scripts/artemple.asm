; The temple's map script. Every procedure only returns: the map does not
; run a script yet, but the script list names it and it loads like any other.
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
.proc map_enter_p_proc
pop
push_base 0
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
