; The altar keeper's script: it answers every call with 0, and talking to it
; answers 1.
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
.proc talk_p_proc
pop
push_base 0
push 1
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
