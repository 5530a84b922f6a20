# Sources of this subsystem, relative to src/.
list(APPEND VELDRINA_CORE_SOURCES
  stretch/row_fetch.cpp
  stretch/row_render.cpp
  stretch/source_readers.cpp
  stretch/stretch_conversion.cpp
  stretch/stretch_setup.cpp
)
