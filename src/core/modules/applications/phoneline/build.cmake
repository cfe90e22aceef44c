# The Phone Line Simulator's library codec: GSM 06.10 (libgsm, no
# pkg-config file).
find_path(GSM_INCLUDE_DIR gsm/gsm.h REQUIRED)
find_library(GSM_LIBRARY gsm REQUIRED)
target_include_directories(wavelore_core PRIVATE ${GSM_INCLUDE_DIR})
target_link_libraries(wavelore_core PUBLIC ${GSM_LIBRARY})
