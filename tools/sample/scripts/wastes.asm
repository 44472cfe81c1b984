; The wastes' map script: the world map places an encounter's critters while
; the map's script starts, so the encounter map has one.
.start
stop_prog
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
