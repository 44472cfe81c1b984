; The temple's pillars: each lights itself as the map is entered, at full
; intensity within three hexes.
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
.proc map_enter_p_proc
pop
push_base 0
self_obj
push 100
push 3
obj_set_light_level
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
