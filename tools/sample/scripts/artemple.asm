; The temple's map script: while the map is up, a plaque with the temple's
; name stands in the top-left corner of the view; entering, the monitor
; welcomes the player, and the village down the road becomes known, so that
; the world map shows it. At the first enter of a new game the keeper's gift,
; the status device, is shown in its movie (3), once: global variable 48
; remembers it. The player carries a purse from his first visit on, and the
; device lists the keeper's quest to drive the raider out.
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
.proc map_enter_p_proc
pop
push_base 0
push "plaque"
push 0
push 0
push 200
push 40
createwin
push "plaque"
select
; The plaque's own colour, used by nothing else on the screen.
push 0.75
push 0.25
push 0.75
fillwin
; print only reaches the debug log; format draws into the selected window.
push "The Old Temple"
push 8
push 6
push 184
push 12
push 0
format
showwin
push "You enter the Old Temple."
display_msg
push m_seen
push 48
op_global_var
push 0
equal
if
push 48
push 1
set_global_var
push 3
play_gmovie
m_seen:
; The keeper's quest to drive the raider out is listed from the first enter
; on (global variable 53 at 1; the raider's death sets it to 2).
push q_listed
push 53
op_global_var
push 0
equal
if
push 53
push 1
set_global_var
q_listed:
; mark_area_known (area, the village, known)
push 0
push 1
push 1
mark_area_known
; A traveller's first visit: he arrives with a purse of coins (map variable
; 0 keeps that he has had it).
push purse_given
push 0
op_map_var
push 0
equal
if
dude_obj
push 100
item_caps_adjust
pop
push 0
push 1
set_map_var
purse_given:
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
.proc map_exit_p_proc
pop
push_base 0
push "plaque"
deletewin
push 0
d_to_a
pop_to_base
swapa
pop_base
a_to_d
pop_return
