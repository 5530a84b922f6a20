# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  link/chain_driver.cpp
  link/engine_a.cpp
  link/engine_b.cpp
  link/grid_split.cpp
  link/interpolation_kernels.cpp
  link/kernel_params.cpp
  link/link_plan.cpp
  link/simplex_select.cpp
)
