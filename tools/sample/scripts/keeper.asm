; The keeper's script. Local variable 0 is his reaction to the player (0,
; neutral, at first). Talking opens the dialogue with his head (head 0, the
; temple behind it): he greets by his reaction, warmly or coldly once he was
; insulted, and offers the temple's story, trade and farewell; the rude remark
; lowers his reaction, which sours his head and his words from then on.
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
; Run by the frame tick once a poll, in turn with the other critters' scripts.
; Local variable 1 counts his runs: every hundredth turns him one rotation on.
; Local variable 2 notes the attack: the first time he sees the player carry
; the temple's stone (prototype 1), he joins the temple's fighters (team 1,
; object trait 6), so that the fight goes on against him, and goes for the
; player, and only that once.
.proc critter_p_proc
pop
push_base 0
push 1
push 1
op_local_var
push 1
add
set_local_var
push c_watch
push 1
op_local_var
push 100
mod
push 0
equal
if
self_obj
push 1000
push 1
self_obj
push 10
has_trait
push 1
add
push 6
mod
anim
c_watch:
push c_done
push 2
op_local_var
push 0
equal
if
push c_done
dude_obj
push 1
obj_is_carrying_obj_pid
if
push c_done
self_obj
dude_obj
obj_can_see_obj
if
push 2
push 1
set_local_var
self_obj
push 1
push 6
push 1
critter_add_trait
pop
self_obj
dude_obj
attack_setup
c_done:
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
push 3
self_obj
push 4
push 0
push 0
start_gdialog
gsay_start
push t_cold
push 0
op_local_var
push 0
greater_equal
if
push 3
push 100
gsay_reply
jmp t_asked
t_cold:
push 3
push 110
gsay_reply
t_asked:
push 3
push 101
push #node_temple
push 50
gsay_option
push 3
push 102
push #node_rude
push 51
gsay_option
push 3
push 103
push #node_trade
push 50
gsay_option
push 3
push 104
push 0
push 50
gsay_option
gsay_end
end_dialogue
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc node_temple
pop
push_base 0
push 3
push 105
gsay_reply
push 3
push 101
push #node_temple
push 50
gsay_option
push 3
push 102
push #node_rude
push 51
gsay_option
push 3
push 103
push #node_trade
push 50
gsay_option
push 3
push 104
push 0
push 50
gsay_option
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc node_rude
pop
push_base 0
push 0
push -20
set_local_var
push 3
push 110
gsay_reply
push 3
push 101
push #node_temple
push 50
gsay_option
push 3
push 102
push #node_rude
push 51
gsay_option
push 3
push 103
push #node_trade
push 50
gsay_option
push 3
push 104
push 0
push 50
gsay_option
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc node_trade
pop
push_base 0
push 0
gdialog_barter
push 3
push 106
gsay_reply
push 3
push 101
push #node_temple
push 50
gsay_option
push 3
push 102
push #node_rude
push 51
gsay_option
push 3
push 103
push #node_trade
push 50
gsay_option
push 3
push 104
push 0
push 50
gsay_option
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
