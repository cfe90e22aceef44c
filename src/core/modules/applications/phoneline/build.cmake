# The Phone Line Simulator's library codecs: GSM 06.10 (libgsm, no
# pkg-config file) and G.729 Annex A (bcg729).
find_path(GSM_INCLUDE_DIR gsm/gsm.h REQUIRED)
find_library(GSM_LIBRARY gsm REQUIRED)
find_path(BCG729_INCLUDE_DIR bcg729/encoder.h REQUIRED)
find_library(BCG729_LIBRARY bcg729 REQUIRED)
target_include_directories(wavelore_core PRIVATE ${GSM_INCLUDE_DIR} ${BCG729_INCLUDE_DIR})
target_link_libraries(wavelore_core PUBLIC ${GSM_LIBRARY} ${BCG729_LIBRARY})
