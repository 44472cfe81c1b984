; The worn floor of the temple: stepping on it adds a line to the plaque and
; notes it in floor_trodden.
.start
export_var @floor_trodden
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
.proc spatial_p_proc
pop
push_base 0
push "plaque"
select
push "The floor is worn here."
push 8
push 22
push 184
push 12
push 0
format
showwin
push 1
store_external @floor_trodden
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
