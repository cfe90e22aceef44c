# The AAC round trip links FAAC (encoder, Debian non-free) and FAAD2 (decoder).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAVELORE_FAAD2 REQUIRED IMPORTED_TARGET faad2)
find_path(WAVELORE_FAAC_INCLUDE faac.h REQUIRED)
find_library(WAVELORE_FAAC_LIBRARY faac REQUIRED)
target_include_directories(wavelore_core PRIVATE ${WAVELORE_FAAC_INCLUDE})
target_link_libraries(wavelore_core PUBLIC PkgConfig::WAVELORE_FAAD2 ${WAVELORE_FAAC_LIBRARY})
