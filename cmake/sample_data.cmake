# The sample data the program runs on, written at build time by our own tools
# into ${CMAKE_BINARY_DIR}/sample. Each file adds itself to
# DUNMARL2_SAMPLE_FILES; the sample_data target at the end builds them all.
set(DUNMARL2_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
set(DUNMARL2_SAMPLE_FILES "")

add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/color.pal
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}
  COMMAND mkcolorpal ${DUNMARL2_SAMPLE_DIR}/color.pal
  DEPENDS mkcolorpal
  COMMENT "Writing the sample colour table color.pal"
  VERBATIM)
list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/color.pal)

# The library's bitmap font 0 (the font start-up selects) and the interface
# fonts 100-104 that the game's screens select, all from the built-in design.
add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/font0.fon
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}
  COMMAND mkfon ${DUNMARL2_SAMPLE_DIR}/font0.fon
  DEPENDS mkfon
  COMMENT "Writing the sample bitmap font font0.fon"
  VERBATIM)
list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/font0.fon)

set(DUNMARL2_SAMPLE_AAF_0 --scale 1)
set(DUNMARL2_SAMPLE_AAF_1 --scale 1 --highlight)
set(DUNMARL2_SAMPLE_AAF_2 --scale 1 --spacing 2 --line-spacing 1)
set(DUNMARL2_SAMPLE_AAF_3 --scale 2)
set(DUNMARL2_SAMPLE_AAF_4 --scale 2 --highlight --line-spacing 2)
foreach(slot 0 1 2 3 4)
  add_custom_command(
    OUTPUT ${DUNMARL2_SAMPLE_DIR}/font${slot}.aaf
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}
    COMMAND mkaaf ${DUNMARL2_SAMPLE_AAF_${slot}} ${DUNMARL2_SAMPLE_DIR}/font${slot}.aaf
    DEPENDS mkaaf
    COMMENT "Writing the sample interface font font${slot}.aaf"
    VERBATIM)
  list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/font${slot}.aaf)
endforeach()

# The window scheme and its background pattern that the stand-in main loads.
add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/scheme.txt ${DUNMARL2_SAMPLE_DIR}/pattern.lbm
  COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}
  COMMAND mkscheme ${DUNMARL2_SAMPLE_DIR}/scheme.txt ${DUNMARL2_SAMPLE_DIR}/pattern.lbm
  DEPENDS mkscheme
  COMMENT "Writing the sample window scheme scheme.txt and its pattern pattern.lbm"
  VERBATIM)
list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/scheme.txt
     ${DUNMARL2_SAMPLE_DIR}/pattern.lbm)

# The script library's sample pictures, written by mkpcx from their text
# descriptions, and the cursor description file that names the cursor image
# and its hot spot.
foreach(picture cursor button)
  add_custom_command(
    OUTPUT ${DUNMARL2_SAMPLE_DIR}/${picture}.pcx
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}
    COMMAND mkpcx ${CMAKE_SOURCE_DIR}/tools/sample/${picture}.pcx.txt
            ${DUNMARL2_SAMPLE_DIR}/${picture}.pcx
    DEPENDS mkpcx ${CMAKE_SOURCE_DIR}/tools/sample/${picture}.pcx.txt
    COMMENT "Writing the sample picture ${picture}.pcx"
    VERBATIM)
  list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/${picture}.pcx)
endforeach()
add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/cursor.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tools/sample/cursor.txt
          ${DUNMARL2_SAMPLE_DIR}/cursor.txt
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/sample/cursor.txt
  COMMENT "Copying the sample cursor description cursor.txt"
  VERBATIM)
list(APPEND DUNMARL2_SAMPLE_FILES ${DUNMARL2_SAMPLE_DIR}/cursor.txt)

# The sounds the game's start names: the main menu's music (a few seconds of
# a stereo tune, the right channel a fifth above the left) and the clicks of
# its buttons.
set(DUNMARL2_SAMPLE_SOUND_MUSIC_07desert --stereo
    --tone 220,330:400:6000 --tone 247,370:400:6000 --tone 262,392:400:6000
    --tone 294,440:400:6000 --tone 330,494:600:6000 --tone 294,440:400:6000
    --tone 262,392:400:6000 --tone 220,330:800:6000)
set(DUNMARL2_SAMPLE_SOUND_SFX_ib1p1xx1 --tone 1800:12:9000 --tone 900:20:5000)
set(DUNMARL2_SAMPLE_SOUND_SFX_nmselec0 --tone 700:30:8000 --tone 0:10)
set(DUNMARL2_SAMPLE_SOUND_SFX_nmselec1 --tone 1000:30:8000 --tone 0:10)
set(DUNMARL2_SAMPLE_SOUND_SFX_iisxxxx1 --tone 1400:15:7000 --tone 2100:10:4000)
foreach(sound MUSIC_07desert SFX_ib1p1xx1 SFX_nmselec0 SFX_nmselec1 SFX_iisxxxx1)
  string(REGEX REPLACE "_.*" "" folder ${sound})
  string(TOLOWER ${folder} folder)
  string(REGEX REPLACE "^[A-Z]+_" "" name ${sound})
  set(out ${DUNMARL2_SAMPLE_DIR}/sound/${folder}/${name}.ACM)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${DUNMARL2_SAMPLE_DIR}/sound/${folder}
    COMMAND mkaudio ${DUNMARL2_SAMPLE_SOUND_${sound}} ${out}
    DEPENDS mkaudio
    COMMENT "Writing the sample sound sound/${folder}/${name}.ACM"
    VERBATIM)
  list(APPEND DUNMARL2_SAMPLE_FILES ${out})
endforeach()

# Keep this last: it depends on every file listed above.
add_custom_target(sample_data ALL DEPENDS ${DUNMARL2_SAMPLE_FILES})
