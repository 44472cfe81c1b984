; The stone by the altar: whoever picks it up learns something of the temple.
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
