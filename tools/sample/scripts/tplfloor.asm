; The worn floor of the temple: stepping on it adds a line to the plaque and
; notes it in floor_trodden; it is hot, and burns the player once.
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
; The first time the player steps here the floor burns him for one hit point
; (fire, 2, through his armour, 0x100, without a hit's animation, 0x200);
; local variable 0 notes that it did.
push f_done
source_obj
dude_obj
equal
push 0
op_local_var
push 0
equal
and
if
push 0
push 1
set_local_var
dude_obj
push 1
push 0x302
critter_damage
f_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
