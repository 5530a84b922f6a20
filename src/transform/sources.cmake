# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  transform/color_transform.cpp
  transform/translate_row.cpp
)
