# The Kalman filter's small matrices and solvers come from Eigen 3 (header-only).
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
target_link_libraries(wavelore_core PRIVATE Eigen3::Eigen)
# Unoptimised, Eigen's small fixed-size matrices run some ten times slower, and
# the filter's tests under the sanitizers (a debug build) would take minutes:
# there this file is optimised lightly. The sanitizers' checks stay in.
if(WAVELORE_SANITIZE)
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/Kem.cpp TARGET_DIRECTORY wavelore_core
                              PROPERTIES COMPILE_OPTIONS "-O1")
endif()
