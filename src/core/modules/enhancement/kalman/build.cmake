# The Kalman filter's small matrices and solvers come from Eigen 3 (header-only).
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
target_link_libraries(wavelore_core PRIVATE Eigen3::Eigen)
