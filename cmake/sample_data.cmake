# The sample game the program runs on, written at build time by our own
# generator (tools/mksample over tools/lib/sample) into
# ${CMAKE_BINARY_DIR}/sample: the master and critter archives and the loose
# files beside them. The program writes into this folder when it runs, so
# tests work on copies of it.
set(DUNMARL2_SAMPLE_DIR ${CMAKE_BINARY_DIR}/sample)
file(GLOB_RECURSE DUNMARL2_SAMPLE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/sample/*)
# The generator's source folder is written into a file of its own, so that no
# other object's compile line names this checkout: the compiler cache then
# serves them to a clone in another folder.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/sample_source.cpp CONTENT
  "#include \"tools/lib/sample.h\"\n\nconst char* sample_source_folder() { return \"@CMAKE_SOURCE_DIR@/tools/sample\"; }\n"
  @ONLY)
target_sources(toolslib PRIVATE ${CMAKE_BINARY_DIR}/sample_source.cpp)

add_custom_command(
  OUTPUT ${DUNMARL2_SAMPLE_DIR}/master.dat ${DUNMARL2_SAMPLE_DIR}/critter.dat
  COMMAND mksample ${DUNMARL2_SAMPLE_DIR}
  DEPENDS mksample ${DUNMARL2_SAMPLE_SOURCES}
  COMMENT "Writing the sample game into ${DUNMARL2_SAMPLE_DIR}"
  VERBATIM)

add_custom_target(sample_data ALL
  DEPENDS ${DUNMARL2_SAMPLE_DIR}/master.dat ${DUNMARL2_SAMPLE_DIR}/critter.dat)
