; The keeper's script. Local variable 0 is his reaction to the player (0,
; neutral, at first); 3 notes that he has thanked the player for the
; raider. Talking opens the dialogue with his head (head 0, the temple
; behind it): he greets by his reaction, warmly or coldly once he was
; insulted, and offers the temple's story, a rude remark, trade, his vision
; of the citadel (a movie), the lighting of the lamp (the end of the game)
; and farewell, which he answers with a last word floating over him; once
; the raider is dead, the news of it, for which he thanks the player. The
; rude remark lowers his reaction, which sours his head and his words from
; then on.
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
push t_greeted
d_to_a
push 100
push 110
push 2
call #say
t_greeted:
pop
push t_offered
d_to_a
push 0
call #options
t_offered:
pop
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
push temple_said
d_to_a
push 105
push 114
push 2
call #say
temple_said:
pop
push temple_offered
d_to_a
push 0
call #options
temple_offered:
pop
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
push rude_said
d_to_a
push 117
push 117
push 2
call #say
rude_said:
pop
push rude_offered
d_to_a
push 0
call #options
rude_offered:
pop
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
push trade_said
d_to_a
push 106
push 115
push 2
call #say
trade_said:
pop
push trade_offered
d_to_a
push 0
call #options
trade_offered:
pop
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc node_vision
pop
push_base 0
; The citadel as he saw it, then the conversation again.
push 10
play_gmovie
push vision_said
d_to_a
push 109
push 116
push 2
call #say
vision_said:
pop
push vision_offered
d_to_a
push 0
call #options
vision_offered:
pop
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
; Lighting the lamp ends the game: the end slides follow the conversation,
; which ends here, as no option is left.
.proc node_ending
pop
push_base 0
endgame_slideshow
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
; His last word floats over him as the conversation ends.
.proc node_farewell
pop
push_base 0
self_obj
push 3
push 112
message_str
push -1
float_msg
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
; Replies with message warm (argument 0) while his reaction is not below
; neutral, else with cold (argument 1).
.proc say args=2
pop
push_base 2
push say_cold
push 0
op_local_var
push 0
greater_equal
if
push 3
fetch 0
gsay_reply
push say_done
jmp
say_cold:
push 3
fetch 1
gsay_reply
say_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
; The raider dead (global variable 53 at 2), he thanks the player once (his
; local variable 3 notes it): with experience enough for the third level
; (3000 points), and by sending his novice with the player (global variable
; 54 at 1, which the novice's script takes up).
.proc node_reward
pop
push_base 0
push 3
push 1
set_local_var
push 54
push 1
set_global_var
push 3000
give_exp_points
push reward_said
d_to_a
push 119
push 120
push 2
call #say
reward_said:
pop
push reward_offered
d_to_a
push 0
call #options
reward_offered:
pop
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
; What the player may say to him, keys 1 to 6 in this order, and once the
; raider is dead, until he has thanked the player, key 7 to tell him so.
.proc options
pop
push_base 0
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
push 107
push #node_vision
push 50
gsay_option
push 3
push 108
push #node_ending
push 50
gsay_option
push 3
push 104
push #node_farewell
push 50
gsay_option
push options_done
push 53
op_global_var
push 2
greater_equal
push 3
op_local_var
push 0
equal
and
if
push 3
push 118
push #node_reward
push 50
gsay_option
options_done:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
