# The MELP coder must reproduce the floating-point reference's channel bits:
# every multiply and add is rounded on its own (no fused multiply-add).
file(GLOB WAVELORE_MELP_SOURCES ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set_source_files_properties(${WAVELORE_MELP_SOURCES} TARGET_DIRECTORY wavelore_core PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
