# The VSELP coder reproduces its double-precision reference bit for bit only
# with the operation order written in its sources: no fused multiply-add.
file(GLOB VSELP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set_source_files_properties(${VSELP_SOURCES} TARGET_DIRECTORY wavelore_core PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
