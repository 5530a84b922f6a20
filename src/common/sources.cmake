# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  common/boundary_layout.cpp
)
