# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  black/black_generation.cpp
  black/black_plan.cpp
)
