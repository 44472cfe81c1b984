; The player's script. Procedure entry 0 is never reached by name, so a
; placeholder comes first; a procedure the script lacks runs entry 1, the
; empty start. The critter procedure runs every few frames: once the player
; carries the keeper's holodisk (item line 46), wherever he took it from,
; the status device reads it (global variable 52 set) and says so; the
; device keeps it from then on.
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
push p_done
push 52
op_global_var
push 0
equal
if
push p_done
dude_obj
push 46
obj_is_carrying_obj_pid
if
push 52
push 1
set_global_var
push "Your device reads the keeper's holodisk."
display_msg
p_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
