; The temple's elevator call panels, one on each elevation: using one asks
; for the lift of kind 14, which rides between the hall, the cellar and the
; roof. No marker stands near, so the ride starts from the panel's own
; elevation.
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
.proc use_p_proc
pop
push_base 0
push 15
push 14
metarule
pop
script_overrides
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
