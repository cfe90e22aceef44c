# The MP3 round trip links LAME (encoder) and mpg123 (decoder).
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAVELORE_MPG123 REQUIRED IMPORTED_TARGET libmpg123)
find_path(WAVELORE_LAME_INCLUDE lame/lame.h REQUIRED)
find_library(WAVELORE_LAME_LIBRARY mp3lame REQUIRED)
target_include_directories(wavelore_core PRIVATE ${WAVELORE_LAME_INCLUDE})
target_link_libraries(wavelore_core PUBLIC PkgConfig::WAVELORE_MPG123 ${WAVELORE_LAME_LIBRARY})
