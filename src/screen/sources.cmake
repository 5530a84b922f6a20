# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  screen/screening.cpp
)
