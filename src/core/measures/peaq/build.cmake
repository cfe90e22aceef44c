# The ear model's loops take square roots of values that are never negative;
# without errno to set, the compiler can run them side by side. Results are
# the same. (Source properties must be set in the scope of the folder that
# made the target.)
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/EarModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Analyzer.cpp
  TARGET_DIRECTORY wavelore_core
  PROPERTIES COMPILE_OPTIONS "-fno-math-errno")
