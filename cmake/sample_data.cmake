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

# Keep this last: it depends on every file listed above.
add_custom_target(sample_data ALL DEPENDS ${DUNMARL2_SAMPLE_FILES})
