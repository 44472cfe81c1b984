# The sample game the program runs on, written at build time by our own
# generator (tools/mksample over tools/lib/sample) into
# ${CMAKE_BINARY_DIR}/sample: the master and critter archives and the loose
# files beside them. The program writes into this folder when it runs, so
# tests work on copies of it.
set(DUNMARL2_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
file(GLOB_RECURSE DUNMARL2_SAMPLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sample/*)
set_source_files_properties(${CMAKE_SOURCE_DIR}/tools/lib/sample.cpp PROPERTIES
  COMPILE_DEFINITIONS DUNMARL2_SAMPLE_SOURCE="${CMAKE_SOURCE_DIR}/tools/sample")

add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/master.dat ${DUNMARL2_SAMPLE_DIR}/critter.dat
  COMMAND mksample ${DUNMARL2_SAMPLE_DIR}
  DEPENDS mksample ${DUNMARL2_SAMPLE_SOURCES}
  COMMENT "Writing the sample game into ${DUNMARL2_SAMPLE_DIR}"
  VERBATIM)

add_custom_target(sample_data ALL
  DEPENDS ${DUNMARL2_SAMPLE_DIR}/master.dat ${DUNMARL2_SAMPLE_DIR}/critter.dat)
