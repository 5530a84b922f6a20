# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  # scaling conversion
  screen/scaling_steps.cpp
)
