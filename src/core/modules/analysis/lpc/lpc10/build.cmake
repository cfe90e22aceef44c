# The LPC-10e coder reproduces the standard's bitstream only with the
# single-precision arithmetic written in its sources: no fused multiply-add.
file(GLOB LPC10_SOURCES ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
set_source_files_properties(${LPC10_SOURCES} TARGET_DIRECTORY wavelore_core PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
