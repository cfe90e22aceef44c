# The Mix-Max noise estimate takes its voice activity decisions from the
# G.729 Annex B detector of bcg729.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAVELORE_BCG729 IMPORTED_TARGET libbcg729)
if(WAVELORE_BCG729_FOUND)
  target_link_libraries(wavelore_core PUBLIC PkgConfig::WAVELORE_BCG729)
else()
  find_path(WAVELORE_BCG729_INCLUDE bcg729/encoder.h REQUIRED)
  find_library(WAVELORE_BCG729_LIBRARY bcg729 REQUIRED)
  target_include_directories(wavelore_core PRIVATE ${WAVELORE_BCG729_INCLUDE})
  target_link_libraries(wavelore_core PUBLIC ${WAVELORE_BCG729_LIBRARY})
endif()
